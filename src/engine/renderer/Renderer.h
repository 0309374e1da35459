#pragma once

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vec2.h"

namespace engine {

class Texture2D;

// One corner of a quad: window position, texture coordinate and colour (alpha included).
struct QuadVertex {
    Vec2 position;
    Vec2 texCoord;
    Color4B color;
};

// A textured, coloured quad in window points. Corners: bottom-left, bottom-right, top-left,
// top-right (texture v grows downwards in the image, so the top corners have v = 0).
struct Quad {
    QuadVertex bottomLeft;
    QuadVertex bottomRight;
    QuadVertex topLeft;
    QuadVertex topRight;
};

// Where nodes send what they draw, in visit order. A null texture draws the plain colour.
class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual void beginFrame() = 0;
    virtual void drawQuad(const Texture2D* texture, const Quad& quad) = 0;
    virtual void endFrame() = 0;
};

}  // namespace engine
