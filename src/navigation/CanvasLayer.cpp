/*
 * Draws a screen's canvas and then lets each portal of a borrowed list draw over it, in list
 * order.
 */
#include "navigation/CanvasLayer.h"

#include "navigation/ScreenPortal.h"

namespace velnorzui {

CanvasLayer* CanvasLayer::create(Navigate2D* host, const std::vector<ScreenPortal*>* portals) {
    auto* layer = new CanvasLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->_host = host;
    layer->_portals = portals;
    layer->autorelease();
    return layer;
}

// The portals place what they draw in window points themselves.
void CanvasLayer::visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld,
                        const engine::Rect& viewInWorld) {
    engine::Layer::visit(renderer, parentToWorld, viewInWorld);
    if (!isVisible() || _portals == nullptr || _host == nullptr) {
        return;
    }
    // The list is read afresh on each visit, so portals added between frames take part. It has to
    // outlive the layer's visits, and drawOver must not add or remove portals while this loop
    // runs.
    for (ScreenPortal* portal : *_portals) {
        portal->drawOver(*_host, renderer);
    }
}

}  // namespace velnorzui
