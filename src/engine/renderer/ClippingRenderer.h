#pragma once

#include "engine/math/Rect.h"
#include "engine/renderer/Renderer.h"

namespace engine {

// Draws through another renderer, inside a window rectangle only and at a share of the quads'
// opacity: what a part of the window shows of another scene, fading in. Quads whose edges run
// along the window's axes are cut to the rectangle, their texture coordinates with them; a turned
// quad that crosses the edge is drawn whole. Frames and textures stay the drawing renderer's: this
// one only passes quads on, between that renderer's `beginFrame` and `endFrame`.
class ClippingRenderer : public Renderer {
  public:
    ClippingRenderer() = default;

    // Where the quads go from now on; `opacity` from 0 (nothing is drawn) to 1.
    void drawInto(Renderer* renderer, const Rect& clip, float opacity);

    void beginFrame() override {}
    void drawQuad(const Texture2D* texture, const Quad& quad) override;
    void endFrame() override {}
    float getPixelsPerPoint() const override;

  private:
    Renderer* _target = nullptr;
    Rect _clip;
    float _opacity = 1.0f;
};

// The part of an axis-aligned quad inside `clip`, with its texture coordinates and colours
// interpolated; false when nothing of it is inside, or when the quad is turned (then it is left
// as it is).
bool clipAxisAlignedQuad(Quad& quad, const Rect& clip);

}  // namespace engine
