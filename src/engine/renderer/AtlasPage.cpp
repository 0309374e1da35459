#include "engine/renderer/AtlasPage.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {
// Shelf heights are rounded up to this, so textures of nearly the same height share shelves.
constexpr int kShelfHeightStep = 8;
// A free slot wider than what is asked for by at least this much is split in two.
constexpr int kSmallestSplit = 16;

int roundUpToStep(int height) {
    return (height + kShelfHeightStep - 1) / kShelfHeightStep * kShelfHeightStep;
}
}  // namespace

AtlasPage::AtlasPage(int size) : _size(size) {}

std::optional<AtlasRegion> AtlasPage::takeOnShelf(Shelf& shelf, int width, int height) {
    for (std::size_t index = 0; index < shelf.slots.size(); ++index) {
        Slot& slot = shelf.slots[index];
        if (!slot.free || slot.width < width) {
            continue;
        }
        if (slot.width - width >= kSmallestSplit) {
            const Slot rest{slot.x + width, slot.width - width, true};
            slot.width = width;
            shelf.slots.insert(shelf.slots.begin() + static_cast<std::ptrdiff_t>(index) + 1, rest);
        }
        Slot& taken = shelf.slots[index];
        taken.free = false;
        ++shelf.liveSlots;
        ++_liveRegions;
        return AtlasRegion{taken.x, shelf.y, width, height};
    }
    if (_size - shelf.usedWidth >= width) {
        shelf.slots.push_back({shelf.usedWidth, width, false});
        shelf.usedWidth += width;
        ++shelf.liveSlots;
        ++_liveRegions;
        return AtlasRegion{shelf.slots.back().x, shelf.y, width, height};
    }
    return std::nullopt;
}

std::optional<AtlasRegion> AtlasPage::allocate(int width, int height) {
    if (width <= 0 || height <= 0 || width > _size || height > _size) {
        return std::nullopt;
    }
    // A shelf of about the right height first, so short textures do not waste tall shelves.
    for (Shelf& shelf : _shelves) {
        if (shelf.height >= height && shelf.height <= 2 * height + kShelfHeightStep) {
            if (auto region = takeOnShelf(shelf, width, height)) {
                return region;
            }
        }
    }
    const int shelfHeight = std::min(roundUpToStep(height), _size);
    if (_size - _usedHeight >= shelfHeight) {
        _shelves.push_back(Shelf{_usedHeight, shelfHeight, 0, 0, {}});
        _usedHeight += shelfHeight;
        return takeOnShelf(_shelves.back(), width, height);
    }
    // The page is nearly full: any shelf that is tall enough.
    for (Shelf& shelf : _shelves) {
        if (shelf.height >= height) {
            if (auto region = takeOnShelf(shelf, width, height)) {
                return region;
            }
        }
    }
    return std::nullopt;
}

void AtlasPage::release(const AtlasRegion& region) {
    auto shelf = std::find_if(_shelves.begin(), _shelves.end(),
                              [&](const Shelf& candidate) { return candidate.y == region.y; });
    assert(shelf != _shelves.end() && "release of a region this page did not give out");
    if (shelf == _shelves.end()) {
        return;
    }
    auto slot = std::find_if(shelf->slots.begin(), shelf->slots.end(),
                             [&](const Slot& candidate) { return candidate.x == region.x; });
    assert(slot != shelf->slots.end() && !slot->free && "release of a region that is not taken");
    if (slot == shelf->slots.end() || slot->free) {
        return;
    }
    slot->free = true;
    --shelf->liveSlots;
    --_liveRegions;
    // Neighbouring free slots become one, so a wider texture fits there again.
    auto next = slot + 1;
    if (next != shelf->slots.end() && next->free) {
        slot->width += next->width;
        slot = shelf->slots.erase(next) - 1;
    }
    if (slot != shelf->slots.begin() && (slot - 1)->free) {
        (slot - 1)->width += slot->width;
        shelf->slots.erase(slot);
    }
    if (shelf->liveSlots == 0) {
        shelf->slots.clear();
        shelf->usedWidth = 0;
    }
    while (!_shelves.empty() && _shelves.back().liveSlots == 0) {
        _usedHeight = _shelves.back().y;
        _shelves.pop_back();
    }
}

}  // namespace engine
