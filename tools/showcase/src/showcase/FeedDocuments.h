#pragma once

#include <string>
#include <vector>

#include "showcase/PictureLevels.h"

namespace velnorzui::showcase {

// One published size of a picture: its absolute URL and its size in pixels.
struct PictureLevel {
    std::string url;
    int width = 0;
    int height = 0;
};

// Everything a document needs to know about one picture: its caption, its thumbnail (shown by its
// jump), the pressed thumbnail, the larger levels of detail from the smallest up (the last is the
// close-up; none for a picture no larger than its thumbnail) and the URL of its own screen.
struct PictureLinks {
    std::string caption;
    PictureLevel thumbnail;
    std::string highlightUrl;
    std::vector<PictureLevel> larger;
    std::string screenUrl;
};

// One feed as the documents present it. `blankUrl` is a transparent 1x1 picture.
struct FeedDescription {
    std::string title;
    std::string blankUrl;
    std::vector<PictureLinks> pictures;
};

// The feed screen: the title, then a grid of pictures that fits a 960x640 window at scale 1 (its
// "viewport", which keeps the band under the program's toolbar empty), with a "viewport_limit"
// around it. Each picture is a jump that shows the thumbnail and glides onto it before opening the
// picture's own screen, image widgets above it that bring in the larger levels as the zoom nears
// the one at which each is drawn at its own pixel size (so zooming in sharpens the same place),
// and a caption label. Canvas units; y grows upwards; a label's position is its bottom-left corner.
std::string buildFeedDocument(const FeedDescription& feed);

// The screen of picture `index`: the picture big, its caption, its size in small print, and jumps
// to the previous and next pictures of the feed. `index` must be below feed.pictures.size().
std::string buildPictureDocument(const FeedDescription& feed, size_t index);

}  // namespace velnorzui::showcase
