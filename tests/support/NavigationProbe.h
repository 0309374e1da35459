#pragma once

#include "navigation/Navigate2D.h"

namespace testsupport {

// A navigation scene that opens its protected operations to tests.
class NavigationProbe : public velnorzui::Navigate2D {
  public:
    static NavigationProbe* create() {
        auto* scene = new NavigationProbe();
        if (!scene->init()) {
            delete scene;
            return nullptr;
        }
        scene->autorelease();
        return scene;
    }

    using Navigate2D::applyViewRect;
    using Navigate2D::clampToViewportLimit;
    using Navigate2D::notifyWidgets;
};

}  // namespace testsupport
