#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine {

class Renderer;

// The renderers of one engine that exist now, each with its serial number, so a texture can tell
// whether the renderer that made it is still there. A handful at most: the window's renderer and
// the recorders of tests and benchmarks. Owned by the engine object; main thread only.
class LiveRenderers {
  public:
    std::uint64_t add(const Renderer* renderer) {
        _live.push_back({renderer, ++_lastSerial});
        return _lastSerial;
    }
    void remove(const Renderer* renderer) {
        _live.erase(std::remove_if(_live.begin(), _live.end(),
                                   [renderer](const Live& live) { return live.renderer == renderer; }),
                    _live.end());
    }
    bool contains(const Renderer* renderer, std::uint64_t serial) const {
        return std::any_of(_live.begin(), _live.end(), [&](const Live& live) {
            return live.renderer == renderer && live.serial == serial;
        });
    }

  private:
    struct Live {
        const Renderer* renderer;
        std::uint64_t serial;
    };
    std::vector<Live> _live;
    std::uint64_t _lastSerial = 0;
};

}  // namespace engine
