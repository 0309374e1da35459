#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

enum class ImageFormat { UNKNOWN, PNG, JPEG };

// The format by the signature bytes at the start of the data, never by a file name or a
// content type: whatever a server claims, an HTML page is no JPEG.
ImageFormat detectImageFormat(const std::uint8_t* data, std::size_t length);

}  // namespace engine
