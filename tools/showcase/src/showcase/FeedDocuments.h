#pragma once

#include <string>
#include <vector>

namespace velnorzui::showcase {

// Thumbnails are made to fit this box; the feed's grid is laid out around it.
constexpr int kThumbnailMaxWidth = 200;
constexpr int kThumbnailMaxHeight = 150;

// Everything a document needs to know about one picture: its caption, the pixel sizes of its two
// renditions and the absolute URLs of its thumbnail, pressed thumbnail, full picture and screen.
struct PictureLinks {
    std::string caption;
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    std::string thumbnailUrl;
    std::string highlightUrl;
    std::string fullUrl;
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
// around it. Each picture is a jump that shows the thumbnail
// and glides onto it before opening the picture's own screen, an image widget above it whose close
// level is the full picture (so zooming in sharpens the same place), and a caption label.
// Canvas units; y grows upwards; a label's position is its bottom-left corner.
std::string buildFeedDocument(const FeedDescription& feed);

// The screen of picture `index`: the picture big, its caption, its size in small print, and jumps
// to the previous and next pictures of the feed. `index` must be below feed.pictures.size().
std::string buildPictureDocument(const FeedDescription& feed, size_t index);

}  // namespace velnorzui::showcase
