#include "engine/renderer/Renderer.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

struct LiveRenderer {
    const Renderer* renderer;
    std::uint64_t serial;
};

// A handful at most: the window's renderer and the recorders of tests and benchmarks.
std::vector<LiveRenderer>& liveRenderers() {
    static std::vector<LiveRenderer> renderers;
    return renderers;
}

std::uint64_t lastSerial = 0;

}  // namespace

Renderer::Renderer() : _serial(++lastSerial) {
    liveRenderers().push_back({this, _serial});
}

Renderer::~Renderer() {
    auto& renderers = liveRenderers();
    renderers.erase(std::remove_if(renderers.begin(), renderers.end(),
                                   [this](const LiveRenderer& live) { return live.renderer == this; }),
                    renderers.end());
}

bool Renderer::isAlive(const Renderer* renderer, std::uint64_t serial) {
    const auto& renderers = liveRenderers();
    return std::any_of(renderers.begin(), renderers.end(), [&](const LiveRenderer& live) {
        return live.renderer == renderer && live.serial == serial;
    });
}

}  // namespace engine
