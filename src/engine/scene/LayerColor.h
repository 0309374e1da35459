#pragma once

#include "engine/math/Color.h"
#include "engine/scene/Scene.h"

namespace engine {

// A plain rectangle of colour; its alpha is the node's opacity. Its position is its lower-left
// corner.
class LayerColor : public Layer {
  public:
    static LayerColor* create(const Color4B& color, float width, float height);

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    Rect getDrawBounds() const override;

  protected:
    LayerColor() = default;
};

}  // namespace engine
