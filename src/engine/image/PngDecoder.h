#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/image/DecodedImage.h"

namespace engine {

// PNG through libpng, from memory, with the contract of `decodeImage`. Only the chunks that make
// the picture are read (IHDR, PLTE, tRNS, IDAT, IEND); text, colour profiles and every other
// ancillary chunk are skipped unread. Palette, grey and 16-bit pictures come out as RGBA8, with
// an opaque alpha where the file has none; interlaced files are de-interlaced.
std::optional<DecodedImage> decodePng(const std::uint8_t* data, std::size_t length,
                                      const DecodeOptions& options);

}  // namespace engine
