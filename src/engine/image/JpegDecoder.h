#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/image/DecodedImage.h"

namespace engine {

// JPEG through libjpeg-turbo, from memory, with the contract of `decodeImage`. Baseline,
// progressive and arithmetic-coded files in grey, YCbCr, RGB, CMYK and YCCK come out as opaque
// RGBA8. A file cut short fails rather than showing a grey remainder; a progressive file with
// more scans than any encoder writes fails, and so does one whose working memory (the whole
// coefficient buffer) would not fit the budget.
std::optional<DecodedImage> decodeJpeg(const std::uint8_t* data, std::size_t length,
                                       const DecodeOptions& options);

}  // namespace engine
