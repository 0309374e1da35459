#pragma once

#include <string>
#include <vector>

namespace velnorzui::publish {

// [SECTION] The sizes a picture is published at (pixels)

// Thumbnails fit this box; a folder screen's grid is laid out around it.
constexpr int kThumbnailMaxWidth = 200;
constexpr int kThumbnailMaxHeight = 150;
// The size a picture is seen at once the view has glided onto its thumbnail, and on its own screen.
constexpr int kIntermediateMaxWidth = 720;
constexpr int kIntermediateMaxHeight = 540;
// The largest single picture published: the close-up level.
constexpr int kCloseUpMaxSide = 2048;
// A level is worth its own download only when it is this much larger than the one below it.
constexpr double kLevelStep = 1.5;
// Pictures longer than this on a side are also published as a tile pyramid.
constexpr int kTiledAboveSide = 4096;
constexpr int kTileSize = 512;
constexpr int kTileOverlap = 1;

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize& other) const { return width == other.width && height == other.height; }
};

// The largest size inside maxWidth x maxHeight with the proportions of width x height, never
// larger than width x height itself and at least 1 x 1.
PixelSize fittedSize(int width, int height, int maxWidth, int maxHeight);

// The levels above the thumbnail a picture of `width` x `height` gets, from the smallest up: an
// intermediate level when it is kLevelStep larger than the thumbnail and the close-up kLevelStep
// larger than it, then the close-up; none when the close-up would be no larger than the thumbnail.
std::vector<PixelSize> largerLevelSizes(int width, int height);

// Whether a picture is also published as a tile pyramid (it is longer than kTiledAboveSide).
bool needsTiles(int width, int height);

}  // namespace velnorzui::publish
