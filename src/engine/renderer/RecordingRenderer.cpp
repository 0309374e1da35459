#include "engine/renderer/RecordingRenderer.h"

namespace engine {

void RecordingRenderer::beginFrame() {
    _quads.clear();
    _batches = 0;
    ++_frames;
}

void RecordingRenderer::drawQuad(const Texture2D* texture, const Quad& quad) {
    if (_quads.empty() || _quads.back().texture != texture) {
        ++_batches;
    }
    _quads.push_back({texture, quad});
}

}  // namespace engine
