#pragma once

#include "navigation/Navigate2D.h"
#include "support/HeadlessDirector.h"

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

// A fresh director running one probe scene, met by one frame.
class RunningProbeTest : public HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        scene = NavigationProbe::create();
        director()->runWithScene(scene);
        stepFrames(1);
    }
    // Runs the scene's frame step alone, `frames` times.
    void stepScene(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene->update(kFrameSeconds);
        }
    }

    NavigationProbe* scene = nullptr;
};

}  // namespace testsupport
