/*
 * Draws a node's content rectangle as one flat-coloured quad, reading colour, opacity and size
 * from the node at each draw, so later changes to them need no rebuilding.
 */
#include "engine/scene/LayerColor.h"

#include "engine/renderer/QuadBuilder.h"
#include "engine/renderer/Renderer.h"

namespace engine {

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    layer->init();
    layer->setContentSize(Size(width, height));
    layer->setColor(Color3B(color.r, color.g, color.b));
    // Color3B carries no alpha, so it is kept as the node's opacity; draw joins the two again.
    layer->setOpacity(color.a);
    layer->autorelease();
    return layer;
}

Rect LayerColor::getDrawBounds() const {
    return {0.0f, 0.0f, getContentSize().width, getContentSize().height};
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (getOpacity() == 0) {
        return;
    }
    const Color3B& color = getColor();
    renderer.drawQuad(
        nullptr, makeQuad(nodeToWorld, getDrawBounds(), Color4B(color.r, color.g, color.b, getOpacity())));
}

}  // namespace engine
