#pragma once

#include <vector>

#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureSlots.h"

namespace engine {

// Keeps what would be drawn, for tests and benchmarks. A "batch" is what the GL renderer turns
// into one draw call: a run of consecutive quads whose textures fit into one call's texture units.
class RecordingRenderer : public Renderer {
  public:
    struct DrawnQuad {
        const Texture2D* texture;
        Quad quad;
    };

    void beginFrame() override;
    void drawQuad(const Texture2D* texture, const Quad& quad) override;
    void endFrame() override {}

    const std::vector<DrawnQuad>& quads() const { return _quads; }
    std::size_t batchCount() const { return _batches; }
    std::size_t frameCount() const { return _frames; }

  private:
    std::vector<DrawnQuad> _quads;
    std::size_t _batches = 0;
    TextureSlots<const Texture2D*> _slots;
    std::size_t _frames = 0;
};

}  // namespace engine
