// libFuzzer target for the picture decoders: any bytes must decode or fail, without a memory
// error, undefined behaviour, a hang or memory beyond the budget. A smaller largest side than the
// program's keeps each run fast; the limits are checked the same way at any size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/image/DecodeBudget.h"
#include "engine/image/ImageDecoder.h"

namespace {
constexpr int kFuzzMaxSide = 2048;
constexpr std::size_t kFuzzBudgetBytes = std::size_t{64} * 1024 * 1024;
}  // namespace

// The decoders run here without an engine: the budget they reserve against is the fuzzer's own.
engine::DecodeBudget& engine::DecodeBudget::shared() {
    static DecodeBudget budget;
    return budget;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::DecodeBudget budget(kFuzzBudgetBytes);
    engine::DecodeOptions options;
    options.maxSide = kFuzzMaxSide;
    options.budget = &budget;
    {
        std::optional<engine::DecodedImage> decoded = engine::decodeImage(data, size, options);
        if (decoded) {
            const std::size_t expected =
                static_cast<std::size_t>(decoded->width) * static_cast<std::size_t>(decoded->height) * 4;
            if (decoded->width <= 0 || decoded->height <= 0 || decoded->width > kFuzzMaxSide ||
                decoded->height > kFuzzMaxSide || decoded->pixels.size() != expected) {
                std::abort();
            }
        }
    }
    if (budget.reserved() != 0) {
        std::abort();  // a decode kept its memory after it was gone
    }
    return 0;
}
