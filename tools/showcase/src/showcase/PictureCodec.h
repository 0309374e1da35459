#pragma once

#include <optional>
#include <string>

namespace velnorzui::showcase {

// A PNG file held in memory, with the size of the picture it holds, in pixels.
struct PngPicture {
    std::string bytes;
    int width = 0;
    int height = 0;
};

// Decoding, scaling and encoding of feed pictures, done with SDL2 and SDL2_image on surfaces in
// memory (no window, no video subsystem). Every function returns nothing when the bytes are not a
// picture SDL2_image can read or when encoding fails. Not for concurrent use: the server prepares
// all pictures on one thread before it starts listening.

// The picture as PNG: PNG input is kept byte for byte, other formats (JPEG) are re-encoded.
std::optional<PngPicture> pictureAsPng(const std::string& fileBytes);

// The picture scaled to fit inside maxWidth x maxHeight, keeping its proportions (never enlarged).
std::optional<PngPicture> makeThumbnail(const std::string& fileBytes, int maxWidth, int maxHeight);

// A thumbnail with a bright frame drawn over its border: the pressed look of a picture button.
std::optional<PngPicture> makeHighlight(const std::string& thumbnailBytes, int frameWidth);

// A 1x1 fully transparent PNG: the "nothing" level of an image widget.
std::optional<PngPicture> makeBlankPng();

}  // namespace velnorzui::showcase
