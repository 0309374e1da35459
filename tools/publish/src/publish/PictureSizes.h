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

// [SECTION] Tile pyramid geometry

// One level of a tile pyramid; index 0 is the picture at full size, each further level half the
// one before, rounded up.
struct PyramidLevel {
    int index = 0;
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
};

// One tile: its place in its level, in the level's pixels, from the top left.
struct Tile {
    int level = 0;
    int column = 0;
    int row = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

bool needsTiles(int width, int height);

// The levels of the pyramid finer than the close-up (longer than kCloseUpMaxSide on a side), from
// the full size down; empty for a picture that needs no tiles.
std::vector<PyramidLevel> pyramidLevels(int width, int height);

// Every tile of a level, row by row from the top left.
std::vector<Tile> tilesOf(const PyramidLevel& level);

// "tiles/<id>/<level>/<column>_<row><extension>" inside the picture's folder.
std::string tileName(const std::string& id, const Tile& tile, const std::string& extension);

}  // namespace velnorzui::publish
