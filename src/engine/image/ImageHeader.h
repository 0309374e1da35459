#pragma once

#include <optional>
#include <string>

namespace engine {

struct ImageExtent {
    int width = 0;
    int height = 0;
};

// The width and height a PNG or JPEG file declares in its header, read without decoding a pixel
// (a few small reads), so that something can be laid out before its picture is decoded. Nothing
// when the file cannot be read, is no PNG or JPEG, or its header is cut short or declares an
// empty side. Any thread.
std::optional<ImageExtent> readImageFileExtent(const std::string& fullPath);

}  // namespace engine
