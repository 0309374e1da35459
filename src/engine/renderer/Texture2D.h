#pragma once

#include <cstdint>

#include "engine/base/Ref.h"
#include "engine/math/Size.h"

namespace engine {

class Image;

// A picture ready to draw. With a GL context current (a real window) the pixels are uploaded to
// a GL texture when the texture is created and not kept in memory; a headless view keeps only
// the size, so layout works the same without a GPU.
class Texture2D : public Ref {
  public:
    static Texture2D* createWithImage(const Image& image);
    // RGBA8 pixels, rows from the top.
    static Texture2D* createWithPixels(const std::uint8_t* rgba, int width, int height);
    ~Texture2D() override;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return {static_cast<float>(_width), static_cast<float>(_height)}; }
    // The GL texture name; 0 when headless.
    unsigned int getName() const { return _name; }

  private:
    Texture2D() = default;
    int _width = 0;
    int _height = 0;
    unsigned int _name = 0;
};

}  // namespace engine
