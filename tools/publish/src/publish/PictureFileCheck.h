#pragma once

#include <optional>
#include <string>

#include "publish/PublishedPicture.h"

namespace velnorzui::publish {

// What a picture file's own structure says, read before any decoding: the decoders only warn
// about a file that ends too soon (and draw grey where the data is missing), and not at a fixed
// point, so the publisher decides from the bytes themselves.

// The format of `bytes` by its signature; nothing for anything but PNG and JPEG.
std::optional<PictureFormat> pictureFormatOf(const std::string& bytes);

// Whether the file reaches its own end: a JPEG's segments lead to its end-of-image marker (data
// after it, as some cameras append, is allowed), a PNG's chunks lead to IEND. `format` is the
// file's format by its signature.
bool isComplete(const std::string& bytes, PictureFormat format);

}  // namespace velnorzui::publish
