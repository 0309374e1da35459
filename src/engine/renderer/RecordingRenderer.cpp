#include "engine/renderer/RecordingRenderer.h"

namespace engine {

void RecordingRenderer::beginFrame() {
    _quads.clear();
    _batches = 0;
    _slots.clear();
    ++_frames;
}

void RecordingRenderer::drawQuad(const Texture2D* texture, const Quad& quad) {
    if (_batches == 0 || _slots.slotFor(texture) < 0) {
        _slots.clear();
        _slots.slotFor(texture);
        ++_batches;
    }
    _quads.push_back({texture, quad});
}

}  // namespace engine
