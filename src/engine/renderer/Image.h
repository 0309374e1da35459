#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/image/DecodedImage.h"

namespace engine {

// Decoded RGBA8 pixels (rows from the top). Only PNG and JPEG are decoded, recognised by their
// signature bytes, never by file name. An image whose header declares a width or height above
// `maxImageDimension()` is refused before any pixel memory is allocated, and so is one that does
// not fit the decode budget beside the pictures decoded already: an image holds its share of the
// budget for as long as it lives, so pictures waiting to become textures count too.
class Image : public Ref {
  public:
    Image() = default;

    bool initWithImageData(const std::uint8_t* data, std::size_t length);
    // The same with the limits, budget and cancel flag of `options` (a decode off the main thread).
    bool initWithImageData(const std::uint8_t* data, std::size_t length, const DecodeOptions& options);
    bool initWithImageFile(const std::string& fullPath);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::vector<std::uint8_t>& getData() const { return _pixels; }

    // The largest side decoded: 8192, or the GL view's maximum texture size when that is smaller.
    static int maxImageDimension();

  private:
    int _width = 0;
    int _height = 0;
    std::vector<std::uint8_t> _pixels;
    DecodeBudget::Reservation _reservation;
};

}  // namespace engine
