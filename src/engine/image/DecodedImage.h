#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/image/DecodeBudget.h"

namespace engine {

// The largest side of any picture the program decodes, in pixels (smaller when the GL maximum
// texture size is smaller).
inline constexpr int kMaxImageSide = 8192;

// What a decode may take and when it should give up.
struct DecodeOptions {
    // Pictures wider or higher than this are refused after the header, before any pixel memory.
    int maxSide = kMaxImageSide;
    // Where the decode reserves its memory; null means the program's shared budget.
    DecodeBudget* budget = nullptr;
    // Checked between rows: once it reads true, the decode stops and fails.
    const std::atomic<bool>* cancel = nullptr;

    DecodeBudget& budgetOrShared() const { return budget != nullptr ? *budget : DecodeBudget::shared(); }
    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

// A decoded picture: RGBA8 pixels, rows from the top, with its share of the decode budget.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    DecodeBudget::Reservation reservation;
};

}  // namespace engine
