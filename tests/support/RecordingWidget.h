#pragma once

#include <vector>

#include "widgets/ZUINode.h"

namespace testsupport {

// A widget that remembers the notifications it received.
class RecordingWidget : public velnorzui::ZUINode {
  public:
    static RecordingWidget* create() {
        auto* widget = new RecordingWidget();
        widget->autorelease();
        return widget;
    }
    void onViewChanged(float zoom) override { zooms.push_back(zoom); }
    void onAttached() override { ++attachedCalls; }

    std::vector<float> zooms;
    int attachedCalls = 0;
};

}  // namespace testsupport
