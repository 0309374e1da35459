#pragma once

#include <optional>
#include <string>
#include <vector>

#include "showcase/PictureCodec.h"

namespace velnorzui::showcase {

// [SECTION] The sizes a feed picture is published at

// Thumbnails are made to fit this box; the feed's grid is laid out around it.
constexpr int kThumbnailMaxWidth = 200;
constexpr int kThumbnailMaxHeight = 150;
// The size a picture is seen at once the view has glided onto its thumbnail (a little over 3.5
// times the thumbnail) and on the picture's own screen.
constexpr int kIntermediateMaxWidth = 720;
constexpr int kIntermediateMaxHeight = 540;
// Nothing larger is served: the close-up level, for zooming in on a picture.
constexpr int kCloseUpMaxSide = 2048;
// A level is worth its own download only when it is this much larger than the one below it.
constexpr double kLevelStep = 1.5;

// Everything published for one picture, all in the format of its file: the thumbnail, its
// pressed look, and the larger levels of detail from the smallest up. The last level is the
// close-up: the file itself, byte for byte, when it fits the close-up bound, else a reduction. A
// picture no larger than a thumbnail has no larger levels.
struct PictureLevels {
    EncodedPicture thumbnail;
    EncodedPicture highlight;
    std::vector<EncodedPicture> larger;
};

// Nothing when the bytes are not a PNG or JPEG that decodes.
std::optional<PictureLevels> makePictureLevels(std::string fileBytes);

}  // namespace velnorzui::showcase
