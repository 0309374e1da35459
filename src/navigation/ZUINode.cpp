/*
 * Gives widgets their do-nothing defaults and carries news between a widget and its scene: changed
 * boundaries or extent go up through `_ownerScene`, view changes come down through
 * `tellViewChanged`.
 */
#include "navigation/ZUINode.h"

#include <utility>

#include "navigation/Navigate2D.h"

namespace velnorzui {

void ZUINode::onViewChanged(float /*zoom*/) {}

void ZUINode::onAttached() {}

bool ZUINode::isFocusable() const {
    return false;
}

engine::Rect ZUINode::focusBounds() const {
    return {};
}

void ZUINode::activate() {}

void ZUINode::setZoomBoundaries(std::vector<float> boundaries) {
    _zoomBoundaries = std::move(boundaries);
    _declaresZoomBoundaries = true;
    contentBoundsChanged();
}

void ZUINode::contentBoundsChanged() {
    // Without a scene the call does nothing, so boundaries can be set before the widget is
    // attached.
    if (_ownerScene != nullptr) {
        _ownerScene->widgetContentChanged(this);
    }
}

void attachWidget(ZUINode* widget, Navigate2D* scene) {
    // Set before `onAttached`, so that hook can already reach the scene.
    widget->_ownerScene = scene;
    scene->addWidget(widget);
    widget->onAttached();
    scene->contentLayer->addChild(widget);
}

void tellViewChanged(ZUINode* widget, float zoom) {
    if (widget->_viewChangedCallback) {
        widget->_viewChangedCallback(zoom);
    } else {
        widget->onViewChanged(zoom);
    }
}

}  // namespace velnorzui
