/*
 * Gives the hooks empty defaults and attaches widgets, setting the owner scene first so that
 * `onAttached` can use it.
 */
#include "widgets/ZUINode.h"

#include "navigation/Navigate2D.h"

namespace velnorzui {

void ZUINode::onViewChanged(float /*zoom*/) {}

void ZUINode::onAttached() {}

void attachWidget(ZUINode* widget, Navigate2D* scene) {
    widget->_ownerScene = scene;
    scene->addWidget(widget);
    widget->onAttached();
    scene->contentLayer->addChild(widget);
}

}  // namespace velnorzui
