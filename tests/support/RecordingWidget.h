#pragma once

#include <vector>

#include "navigation/ZUINode.h"

namespace testsupport {

// A widget that remembers the notifications it received. It hears every view change unless told
// otherwise before it is attached.
class RecordingWidget : public velnorzui::ZUINode {
  public:
    static RecordingWidget* create() {
        auto* widget = new RecordingWidget();
        widget->setViewNotifications(ViewNotifications::EveryChange);
        widget->autorelease();
        return widget;
    }
    void onViewChanged(float zoom) override { zooms.push_back(zoom); }
    void onAttached() override { ++attachedCalls; }

    using ZUINode::contentBoundsChanged;
    using ZUINode::setWaitsForView;
    using ZUINode::setZoomBoundaries;

    std::vector<float> zooms;
    int attachedCalls = 0;
};

}  // namespace testsupport
