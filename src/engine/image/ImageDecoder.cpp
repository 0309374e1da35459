/*
 * Picks the PNG or JPEG decoder by the data's signature and hands back its result unchanged.
 */
#include "engine/image/ImageDecoder.h"

#include "engine/image/ImageFormat.h"
#include "engine/image/JpegDecoder.h"
#include "engine/image/PngDecoder.h"

namespace engine {

std::optional<DecodedImage> decodeImage(const std::uint8_t* data, std::size_t length,
                                        const DecodeOptions& options) {
    // A negative `maxSide` must stop here: `decodeJpeg` casts it to the unsigned JDIMENSION, where
    // -1 would become an enormous limit.
    if (data == nullptr || length == 0 || options.maxSide <= 0) {
        return std::nullopt;
    }
    switch (detectImageFormat(data, length)) {
        case ImageFormat::PNG:
            return decodePng(data, length, options);
        case ImageFormat::JPEG:
            return decodeJpeg(data, length, options);
        case ImageFormat::UNKNOWN:
            break;
    }
    return std::nullopt;
}

}  // namespace engine
