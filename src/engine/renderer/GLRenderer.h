#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/Size.h"
#include "engine/renderer/BatchingRenderer.h"

namespace engine {

// Draws quads into the window's back buffer of the current GL 3.3 core context, with one shader
// of one sampler that is compiled, linked and drawn with before the first frame. Textures are GL
// textures of one format and sampler state (see BatchingRenderer), so no frame makes the driver
// build a new variant of the shader. Coordinates are window points with the origin at the
// bottom-left; the projection maps the visible size onto the whole drawable.
//
// A frame never waits on the driver, unless read-back is on: then each frame is read into memory
// before the window swaps its buffers, for tests that look at what was drawn.
//
// Valid only while the GL context it was created in is current.
class GLRenderer : public BatchingRenderer {
  public:
    GLRenderer(const Size& visibleSize, int drawableWidth, int drawableHeight);
    ~GLRenderer() override;

    // The window was resized (or moved to a display of another density): later frames fill the
    // new drawable, with the visible size in points mapped onto it.
    void setSurfaceSize(const Size& visibleSize, int drawableWidth, int drawableHeight);

    // The last frame's pixels, RGBA8 with rows from the bottom (GL's order). The first call turns
    // read-back on and reads what the back buffer holds now.
    std::vector<std::uint8_t> readFrameBottomUp() const;
    void setFrameReadBack(bool enabled) { _readBack = enabled; }
    bool isFrameReadBack() const { return _readBack; }
    int getDrawableWidth() const { return _drawableWidth; }
    int getDrawableHeight() const { return _drawableHeight; }
    float getPixelsPerPoint() const override;

  protected:
    unsigned int createSurface(int width, int height, TextureFilter filter) override;
    void uploadSurfaceRect(unsigned int surface, int x, int y, int width, int height,
                           const std::uint8_t* rgba) override;
    void uploadSurfaceLevelRect(unsigned int surface, int level, int x, int y, int width, int height,
                                const std::uint8_t* rgba) override;
    void limitSurfaceMipmaps(unsigned int surface, int levels) override;
    void destroySurface(unsigned int surface) override;
    void clearFrame() override;
    void submitFrame(const std::vector<Vertex>& vertices, const std::vector<DrawCall>& calls) override;

  private:
    void createProgram();
    void reserveGpuQuads(std::size_t quads);
    void setDrawState();
    void warmUpShader();
    void readBackInto(std::vector<std::uint8_t>& pixels) const;

    Size _visibleSize;
    int _drawableWidth;
    int _drawableHeight;
    unsigned int _program = 0;
    unsigned int _vertexArray = 0;
    unsigned int _vertexBuffer = 0;
    unsigned int _indexBuffer = 0;
    int _projectionLocation = -1;
    std::size_t _gpuQuadCapacity = 0;
    std::vector<std::uint32_t> _indices;
    mutable bool _readBack = false;
    std::vector<std::uint8_t> _lastFrame;
};

}  // namespace engine
