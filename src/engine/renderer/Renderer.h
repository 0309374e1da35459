#pragma once

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vec2.h"

namespace engine {

class LiveRenderers;
class Texture2D;

// One corner of a quad: window position, texture coordinate and colour (alpha included).
struct QuadVertex {
    Vec2 position;
    Vec2 texCoord;
    Color4B color;
};

// How a texture is sampled. Exact: linear, from its one level of pixels, for what is meant to be
// seen at its own size (text, icons): at 1:1 every texel lands on one pixel. Mipmapped: trilinear
// between levels that halve the picture, for pictures that are zoomed far out, where a single level
// would shimmer and alias; its levels are made by `generateMipmaps` from its pixels once all rows
// are up.
enum class TextureFilter { Exact, Mipmapped };

// A textured, coloured quad in window points. Corners: bottom-left, bottom-right, top-left,
// top-right (texture v grows downwards in the image, so the top corners have v = 0). Texture
// coordinates run from 0 to 1 over the texture, wherever the renderer keeps its pixels.
struct Quad {
    QuadVertex bottomLeft;
    QuadVertex bottomRight;
    QuadVertex topLeft;
    QuadVertex topRight;
};

// What turns the scene into pixels, and the keeper of every texture's pixels. Nodes send quads
// in visit order between `beginFrame` and `endFrame`; a null texture draws the plain colour.
//
// Textures are numbered by the renderer that made them (0 is "none"): `createTexture` reserves
// the storage of a width x height RGBA8 picture, `uploadTextureRows` fills rows of it (rows from
// the top, any number of bands, in any frame), `generateMipmaps` makes a mipmapped texture's smaller
// levels from its pixels (until then it is not to be drawn), `releaseTexture` gives the
// storage back. A renderer
// that draws nothing keeps no textures: the defaults below number nothing and store nothing.
//
// Main thread only. Texture2D remembers which renderer made it and releases through it only while
// that renderer still exists (`isAlive`), so textures may outlive a closed window.
class Renderer {
  public:
    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual void beginFrame() = 0;
    virtual void drawQuad(const Texture2D* texture, const Quad& quad) = 0;
    virtual void endFrame() = 0;

    virtual unsigned int createTexture(int /*width*/, int /*height*/, TextureFilter /*filter*/) { return 0; }
    virtual void uploadTextureRows(unsigned int /*texture*/, int /*firstRow*/, int /*rowCount*/,
                                   const std::uint8_t* /*rgba*/) {}
    // `rgba`: the texture's whole picture, as uploaded.
    virtual void generateMipmaps(unsigned int /*texture*/, const std::uint8_t* /*rgba*/) {}
    virtual void releaseTexture(unsigned int /*texture*/) {}

    // Device pixels per window point along each axis (more than 1 on a high-density display).
    virtual float getPixelsPerPoint() const { return 1.0f; }

    // True while the renderer that had this address and serial number has not been destroyed.
    static bool isAlive(const Renderer* renderer, std::uint64_t serial);
    std::uint64_t getSerial() const { return _serial; }

  private:
    // The engine's record of renderers this one is in, from its making to its end.
    LiveRenderers* _liveRenderers;
    std::uint64_t _serial;
};

}  // namespace engine
