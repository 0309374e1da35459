#pragma once

#include <memory>

#include "engine/renderer/ClippingRenderer.h"
#include "engine/scene/LayerColor.h"
#include "navigation/HandOverFade.h"

namespace velnorzui {

// A rectangle of colour fixed to the window as part of a screen's chrome (the toolbar's bar, its
// side panel), drawn with everything on it at the chrome's opacity (see HandOverFade). Its input
// listeners hear at every opacity: a press on a half-faded button does what it does on an opaque
// one. A child of its screen's scene, in window points; the fade is shared with the scene.
class ChromeLayer : public engine::LayerColor {
  public:
    static ChromeLayer* create(const engine::Color4B& color, float width, float height,
                               std::shared_ptr<const HandOverFade> fade);

    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld,
               const engine::Rect& viewInWorld) override;

  private:
    ChromeLayer() = default;

    std::shared_ptr<const HandOverFade> _fade;
    engine::ClippingRenderer _fader;
};

}  // namespace velnorzui
