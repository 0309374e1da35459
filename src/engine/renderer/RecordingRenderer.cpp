/*
 * Runs the base class's batching without a GPU and keeps the results for inspection. Quads are
 * stored as they arrive and then passed on to the base, whose finished vertices and draw calls
 * come back through `submitFrame`. Surfaces are just numbers.
 */
#include "engine/renderer/RecordingRenderer.h"

namespace engine {

RecordingRenderer::RecordingRenderer() {
    createFirstPage();
}

RecordingRenderer::~RecordingRenderer() {
    destroyAllSurfaces();
}

void RecordingRenderer::beginFrame() {
    _quads.clear();
    BatchingRenderer::beginFrame();
}

void RecordingRenderer::drawQuad(const Texture2D* texture, const Quad& quad) {
    _quads.push_back({texture, quad});
    BatchingRenderer::drawQuad(texture, quad);
}

void RecordingRenderer::endFrame() {
    BatchingRenderer::endFrame();
    // Uploads made between frames count too: totals of 1000 and then 1600 bytes at two frame ends
    // give 600.
    _lastFrameUploadBytes = getUploadedBytes() - _uploadedAtLastFrameEnd;
    _uploadedAtLastFrameEnd = getUploadedBytes();
}

unsigned int RecordingRenderer::createSurface(int width, int height, TextureFilter /*filter*/) {
    _surfaceSizes.emplace_back(width, height);
    // Numbers start at 1 and are not reused, so a surface number also gives its place in
    // `_surfaceSizes`, plus one.
    return ++_lastSurface;
}

void RecordingRenderer::uploadSurfaceRect(unsigned int /*surface*/, int /*x*/, int /*y*/, int /*width*/,
                                          int /*height*/, const std::uint8_t* /*rgba*/) {}

void RecordingRenderer::destroySurface(unsigned int /*surface*/) {}

void RecordingRenderer::submitFrame(const std::vector<Vertex>& vertices, const std::vector<DrawCall>& calls) {
    _vertices = vertices;
    _callSurfaces.clear();
    for (const DrawCall& call : calls) {
        _callSurfaces.push_back(call.surface);
    }
}

}  // namespace engine
