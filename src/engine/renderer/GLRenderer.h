#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/Size.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureSlots.h"

namespace engine {

// Draws quads into the current GL 3.3 core context. Quads arrive in visit order during a frame and
// are drawn in that order; consecutive quads form one batch, one draw call at the end of the
// frame, for as long as their textures fit into the call's texture units (TextureSlots). A frame is drawn
// into an offscreen colour buffer and then copied to the window's back buffer, so the last frame can still be
// read back after the window swapped its buffers. Coordinates are window points with the origin at the
// bottom-left; the projection maps the visible size onto the whole drawable. The GPU buffers and the CPU-side
// lists keep their capacity, so a frame no larger than an earlier one allocates nothing.
//
// Valid only while the GL context it was created in is current.
class GLRenderer : public Renderer {
  public:
    GLRenderer(const Size& visibleSize, int drawableWidth, int drawableHeight);
    ~GLRenderer() override;
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // Sets the viewport and clears with the current GL clear colour.
    void beginFrame() override;
    void drawQuad(const Texture2D* texture, const Quad& quad) override;
    // Uploads the frame's vertices, issues one draw call per batch and copies the frame to the
    // window's back buffer.
    void endFrame() override;
    unsigned int createTexture(const std::uint8_t* rgba, int width, int height) override;
    void deleteTexture(unsigned int name) override;

    // The last frame's pixels, RGBA8 with rows from the bottom (GL's order).
    std::vector<std::uint8_t> readFrameBottomUp() const;
    int getDrawableWidth() const { return _drawableWidth; }
    int getDrawableHeight() const { return _drawableHeight; }

    // Draw calls and quads of the last finished frame.
    std::size_t getDrawCallCount() const { return _lastDrawCalls; }
    std::size_t getQuadCount() const { return _lastQuads; }

  private:
    struct Vertex {
        float x;
        float y;
        float u;
        float v;
        std::uint8_t r;
        std::uint8_t g;
        std::uint8_t b;
        std::uint8_t a;
        float slot;  // which of the draw call's textures
    };
    struct Batch {
        TextureSlots<unsigned int> textures;
        std::size_t firstQuad = 0;
        std::size_t quadCount = 0;
    };

    void createProgram();
    void drawBatches();
    void reserveGpuQuads(std::size_t quads);

    Size _visibleSize;
    int _drawableWidth;
    int _drawableHeight;
    unsigned int _program = 0;
    unsigned int _vertexArray = 0;
    unsigned int _vertexBuffer = 0;
    unsigned int _indexBuffer = 0;
    unsigned int _whiteTexture = 0;
    unsigned int _frameBuffer = 0;
    unsigned int _colourBuffer = 0;
    int _projectionLocation = -1;
    std::size_t _gpuQuadCapacity = 0;
    std::vector<Vertex> _vertices;
    std::vector<Batch> _batches;
    std::vector<std::uint32_t> _indices;
    std::size_t _lastDrawCalls = 0;
    std::size_t _lastQuads = 0;
};

}  // namespace engine
