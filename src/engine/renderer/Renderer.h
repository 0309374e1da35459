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

// Where nodes send what they draw, in visit order. A null texture draws the plain colour. A
// renderer that draws on a GPU also holds the textures' pixels there: `createTexture` uploads
// and names them, `deleteTexture` frees a name it gave. A renderer without a GPU names nothing
// (0), and a texture then keeps only its size.
class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual void beginFrame() = 0;
    virtual void drawQuad(const Texture2D* texture, const Quad& quad) = 0;
    virtual void endFrame() = 0;

    // RGBA8 pixels, rows from the top; 0 when nothing was uploaded.
    virtual unsigned int createTexture(const std::uint8_t* /*rgba*/, int /*width*/, int /*height*/) {
        return 0;
    }
    virtual void deleteTexture(unsigned int /*name*/) {}
};

}  // namespace engine
