/*
 * Turns encoded picture bytes, from memory or from a file, into pixels held by the image. The file
 * and default forms both end in the overload taking options, which hands the bytes to
 * `decodeImage` and takes over its pixels and budget reservation.
 */
#include "engine/renderer/Image.h"

#include <algorithm>
#include <utility>

#include "engine/image/ImageDecoder.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLState.h"

namespace engine {

int Image::maxImageDimension() {
    // The size was read when the context was made: decoding may run on any thread.
    const int maxSize = hasGLContext() ? getMaxTextureSize() : 0;
    // A texture limit of 4096 gives 4096; without a context, or with a limit reported as 0, the
    // fixed limit stands.
    return maxSize > 0 ? std::min(maxSize, kMaxImageSide) : kMaxImageSide;
}

bool Image::initWithImageData(const std::uint8_t* data, std::size_t length) {
    DecodeOptions options;
    options.maxSide = maxImageDimension();
    return initWithImageData(data, length, options);
}

bool Image::initWithImageData(const std::uint8_t* data, std::size_t length, const DecodeOptions& options) {
    // Everything is reset before decoding, so a failure leaves an empty 0 x 0 image and not the
    // former picture.
    _width = 0;
    _height = 0;
    _pixels = {};
    _reservation = {};
    std::optional<DecodedImage> decoded = decodeImage(data, length, options);
    if (!decoded) {
        return false;
    }
    _width = decoded->width;
    _height = decoded->height;
    _pixels = std::move(decoded->pixels);
    _reservation = std::move(decoded->reservation);
    return true;
}

bool Image::initWithImageFile(const std::string& fullPath) {
    const std::vector<std::uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(fullPath);
    return initWithImageData(bytes.data(), bytes.size());
}

}  // namespace engine
