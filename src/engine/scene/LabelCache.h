#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Label;

// What the labels of one engine hold together: the labels with pixels, oldest rasterised first
// (linked through the labels themselves), those above step 1, and what has been rasterised so far
// and in the frame being drawn. Owned by the engine object; only Label reads and writes it.
struct LabelCache {
    // What the frame being drawn has rasterised so far.
    std::uint64_t budgetFrame = ~std::uint64_t{0};
    std::int64_t budgetPixels = 0;

    Label* firstRasterised = nullptr;
    Label* lastRasterised = nullptr;
    std::size_t rasterisedBytes = 0;

    // Labels holding pixels above step 1, in no order.
    std::vector<Label*> sharpened;
    std::size_t sharpenedBytes = 0;

    // The font file the latest label found, where the files put it: labels of one font (thousands
    // on a big screen) look for its file once.
    std::string foundFontLocation;

    std::uint64_t rasterisations = 0;
    std::uint64_t stepChanges = 0;
    // Whether labels above step 1 that went out of view have been let go since the view last moved.
    bool sweptSinceTheViewMoved = true;
    // The frame in which unseen labels last gave their pixels back to make room for sharper text.
    std::uint64_t lastRoomMadeFrame = ~std::uint64_t{0};
};

}  // namespace engine
