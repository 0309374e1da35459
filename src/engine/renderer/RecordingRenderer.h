#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/renderer/BatchingRenderer.h"

namespace engine {

// Keeps what would be drawn, for tests and benchmarks: the quads of the last frame as the nodes
// sent them, and the draw calls, atlas pages and uploads the GL renderer would make for them (the
// same bookkeeping, with surfaces that hold no pixels).
class RecordingRenderer : public BatchingRenderer {
  public:
    struct DrawnQuad {
        const Texture2D* texture;
        Quad quad;
    };

    RecordingRenderer();
    ~RecordingRenderer() override;

    void beginFrame() override;
    void drawQuad(const Texture2D* texture, const Quad& quad) override;
    void endFrame() override;

    const std::vector<DrawnQuad>& quads() const { return _quads; }
    // Draws as if for a display of this many device pixels per point (1 unless set).
    void setPixelsPerPoint(float pixelsPerPoint) { _pixelsPerPoint = pixelsPerPoint; }
    float getPixelsPerPoint() const override { return _pixelsPerPoint; }
    // Draw calls of the last frame.
    std::size_t batchCount() const { return getDrawCallCount(); }
    // The vertices of the last frame as they went to the draw calls (moved onto whole pixels where
    // a quad is drawn at 1:1).
    const std::vector<Vertex>& submittedVertices() const { return _vertices; }
    // The surface of each draw call of the last frame, in drawing order.
    const std::vector<unsigned int>& drawCallSurfaces() const { return _callSurfaces; }
    // Picture bytes uploaded between the end of the frame before the last one and the end of the
    // last one: what one frame of the main loop uploaded.
    std::size_t lastFrameUploadBytes() const { return _lastFrameUploadBytes; }
    // Width and height of every surface made so far, in order.
    const std::vector<std::pair<int, int>>& createdSurfaceSizes() const { return _surfaceSizes; }

  protected:
    unsigned int createSurface(int width, int height, TextureFilter filter) override;
    void uploadSurfaceRect(unsigned int surface, int x, int y, int width, int height,
                           const std::uint8_t* rgba) override;
    void uploadSurfaceLevelRect(unsigned int /*surface*/, int /*level*/, int /*x*/, int /*y*/, int /*width*/,
                                int /*height*/, const std::uint8_t* /*rgba*/) override {}
    void destroySurface(unsigned int surface) override;
    void clearFrame() override {}
    void submitFrame(const std::vector<Vertex>& vertices, const std::vector<DrawCall>& calls) override;

  private:
    std::vector<DrawnQuad> _quads;
    std::vector<unsigned int> _callSurfaces;
    std::vector<Vertex> _vertices;
    std::vector<std::pair<int, int>> _surfaceSizes;
    float _pixelsPerPoint = 1.0f;
    unsigned int _lastSurface = 0;
    std::size_t _uploadedAtLastFrameEnd = 0;
    std::size_t _lastFrameUploadBytes = 0;
};

}  // namespace engine
