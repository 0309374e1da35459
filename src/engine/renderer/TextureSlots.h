#pragma once

#include <array>
#include <cstddef>

namespace engine {

// The textures of one draw call. A frame's quads keep their order; consecutive quads share a draw
// call for as long as their textures fit into the call's texture units, so a view of many
// pictures that use a handful of textures costs a handful of draw calls.
template <typename TextureId>
class TextureSlots {
  public:
    // GL 3.3 guarantees 16 texture units to a fragment shader.
    static constexpr std::size_t kCapacity = 16;

    void clear() { _count = 0; }
    std::size_t size() const { return _count; }
    const TextureId& operator[](std::size_t slot) const { return _textures[slot]; }

    // The unit that holds `texture` in this call, taking a free one if needed; -1 when the call is
    // full and `texture` is not in it.
    int slotFor(const TextureId& texture) {
        for (std::size_t slot = 0; slot < _count; ++slot) {
            if (_textures[slot] == texture) {
                return static_cast<int>(slot);
            }
        }
        if (_count == kCapacity) {
            return -1;
        }
        _textures[_count] = texture;
        return static_cast<int>(_count++);
    }

  private:
    std::array<TextureId, kCapacity> _textures{};
    std::size_t _count = 0;
};

}  // namespace engine
