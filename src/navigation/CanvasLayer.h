#pragma once

#include <vector>

#include "engine/scene/Scene.h"

namespace velnorzui {

class Navigate2D;
class ScreenPortal;

// The content layer of a screen: its canvas, and above everything on it what its portals show of
// other screens (below the nodes fixed to the window, which the scene draws after the canvas).
class CanvasLayer : public engine::Layer {
  public:
    static CanvasLayer* create(Navigate2D* host, const std::vector<ScreenPortal*>* portals);

    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld,
               const engine::Rect& viewInWorld) override;

  private:
    CanvasLayer() = default;

    Navigate2D* _host = nullptr;
    const std::vector<ScreenPortal*>* _portals = nullptr;
};

}  // namespace velnorzui
