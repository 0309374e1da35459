/*
 * Draws a coloured rectangle and its children at the opacity of a shared fade, which this layer
 * only reads. Each visit picks one of three paths: straight to the renderer, nothing at all, or
 * through the fader.
 */
#include "navigation/ChromeLayer.h"

#include <utility>

namespace velnorzui {

ChromeLayer* ChromeLayer::create(const engine::Color4B& color, float width, float height,
                                 std::shared_ptr<const HandOverFade> fade) {
    auto* layer = new ChromeLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->setContentSize(engine::Size(width, height));
    layer->setColor(engine::Color3B(color.r, color.g, color.b));
    layer->setOpacity(color.a);
    layer->_fade = std::move(fade);
    layer->autorelease();
    return layer;
}

// Opaque, it draws as any layer does; fading, its quads and its children's pass through the fader.
void ChromeLayer::visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld,
                        const engine::Rect& viewInWorld) {
    // A layer without a fade counts as opaque.
    const float opacity = _fade ? _fade->opacity() : 1.0f;
    if (opacity >= 1.0f) {
        engine::LayerColor::visit(renderer, parentToWorld, viewInWorld);
        return;
    }
    if (opacity <= 0.0f) {
        return;
    }
    _fader.drawInto(&renderer, viewInWorld, opacity);
    engine::LayerColor::visit(_fader, parentToWorld, viewInWorld);
    // The fader is a member and outlasts this call, so it lets go of the renderer it was lent for
    // the visit.
    _fader.drawInto(nullptr, engine::Rect::ZERO, 0.0f);
}

}  // namespace velnorzui
