#pragma once

#include <memory>
#include <optional>
#include <string>

struct SDL_Surface;

namespace velnorzui::showcase {

// The two formats the server publishes: a picture keeps the format its file came in, so a
// photograph stays a JPEG at every size and a drawing with transparency stays a PNG.
enum class PictureFormat { Png, Jpeg };

// An encoded picture held in memory, with its format and its size in pixels.
struct EncodedPicture {
    std::string bytes;
    PictureFormat format = PictureFormat::Png;
    int width = 0;
    int height = 0;
};

// Decoded pixels of one picture (32-bit with alpha), owned.
class DecodedPicture {
  public:
    DecodedPicture() = default;
    explicit DecodedPicture(SDL_Surface* surface);

    int width() const;
    int height() const;
    SDL_Surface* surface() const { return _surface.get(); }
    explicit operator bool() const { return _surface != nullptr; }

  private:
    struct SurfaceDeleter {
        void operator()(SDL_Surface* surface) const;
    };
    std::unique_ptr<SDL_Surface, SurfaceDeleter> _surface;
};

// Decoding, scaling and encoding of feed pictures, done with SDL2 and SDL2_image on surfaces in
// memory (no window, no video subsystem). Every function returns nothing when the bytes are not a
// picture it can read or when encoding fails. Not for concurrent use: the server prepares all
// pictures on one thread before it starts listening.

// The format of `bytes` by its signature; nothing for anything but PNG and JPEG.
std::optional<PictureFormat> pictureFormatOf(const std::string& bytes);

// The file's bytes, unchanged, with their format and size; nothing when they do not decode.
std::optional<EncodedPicture> readPicture(std::string fileBytes);

DecodedPicture decodePicture(const std::string& bytes);

// The largest size inside maxWidth x maxHeight with the proportions of width x height, never
// larger than width x height itself and at least 1 x 1.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize fittedSize(int width, int height, int maxWidth, int maxHeight);

// The picture scaled to exactly width x height (reductions look at every source pixel).
DecodedPicture scaledPicture(const DecodedPicture& picture, int width, int height);

std::optional<EncodedPicture> encodePicture(const DecodedPicture& picture, PictureFormat format);

// A copy with a bright frame drawn over its border: the pressed look of a picture button.
DecodedPicture framedPicture(const DecodedPicture& picture, int frameWidth);

// A 1x1 fully transparent PNG: the "nothing" level of an image widget.
std::optional<EncodedPicture> makeBlankPng();

}  // namespace velnorzui::showcase
