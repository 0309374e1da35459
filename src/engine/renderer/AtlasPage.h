#pragma once

#include <optional>
#include <vector>

namespace engine {

// A rectangle of texels on an atlas page: x, y of its top-left texel (rows from the top) and its
// size, borders included.
struct AtlasRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the small textures of one square atlas page go: shelves (rows of regions of similar
// height) stacked from the top, regions placed left to right on a shelf. A released region can be
// taken again by a texture no wider or taller; a shelf whose regions are all released starts
// afresh, and empty shelves at the bottom give their height back. Pure bookkeeping, no pixels.
class AtlasPage {
  public:
    explicit AtlasPage(int size);

    // A free region of at least width x height, or nothing when the page has no room for it.
    std::optional<AtlasRegion> allocate(int width, int height);
    // Gives back a region `allocate` returned.
    void release(const AtlasRegion& region);

    bool isEmpty() const { return _liveRegions == 0; }

  private:
    struct Slot {
        int x;
        int width;
        bool free;
    };
    struct Shelf {
        int y;
        int height;
        int usedWidth = 0;
        int liveSlots = 0;
        std::vector<Slot> slots;
    };

    std::optional<AtlasRegion> takeOnShelf(Shelf& shelf, int width, int height);

    int _size;
    int _usedHeight = 0;
    int _liveRegions = 0;
    std::vector<Shelf> _shelves;
};

}  // namespace engine
