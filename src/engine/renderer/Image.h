#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// Decoded RGBA8 pixels (rows from the top). Only PNG and JPEG are decoded, recognised by their
// signature bytes, never by file name. An image whose header declares a width or height above
// `maxImageDimension()`, or more pixels than that square, is refused before any pixel memory is
// allocated.
class Image : public Ref {
  public:
    Image() = default;

    bool initWithImageData(const std::uint8_t* data, std::size_t length);
    bool initWithImageFile(const std::string& fullPath);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::vector<std::uint8_t>& getData() const { return _pixels; }

    // The GL view's maximum texture size, or 16384 without a GL context.
    static int maxImageDimension();

  private:
    int _width = 0;
    int _height = 0;
    std::vector<std::uint8_t> _pixels;
};

}  // namespace engine
