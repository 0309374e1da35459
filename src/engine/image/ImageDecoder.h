#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/image/DecodedImage.h"

namespace engine {

// Decodes a PNG or JPEG held in memory into RGBA8 rows from the top, on any thread. Any bytes
// decode or fail in bounded time: reading past the end of the data fails the decode, the size in
// the header is checked against `options.maxSide` and the budget before any pixel memory, and a
// cancelled decode stops at the next row. Nothing when the bytes are no PNG or JPEG, are broken,
// or do not fit the limits.
std::optional<DecodedImage> decodeImage(const std::uint8_t* data, std::size_t length,
                                        const DecodeOptions& options = {});

}  // namespace engine
