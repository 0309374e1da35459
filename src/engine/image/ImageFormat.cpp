/*
 * Compares the start of the data with two fixed signatures; null data or no match gives UNKNOWN.
 */
#include "engine/image/ImageFormat.h"

#include <cstring>

namespace engine {

namespace {
constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};
}  // namespace

ImageFormat detectImageFormat(const std::uint8_t* data, std::size_t length) {
    if (data == nullptr) {
        return ImageFormat::UNKNOWN;
    }
    // Testing the length first keeps memcmp inside the data: 5 bytes skip this comparison but can
    // still match JPEG's three.
    if (length >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0) {
        return ImageFormat::PNG;
    }
    if (length >= sizeof(kJpegSignature) && std::memcmp(data, kJpegSignature, sizeof(kJpegSignature)) == 0) {
        return ImageFormat::JPEG;
    }
    return ImageFormat::UNKNOWN;
}

}  // namespace engine
