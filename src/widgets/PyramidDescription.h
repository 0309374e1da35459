#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velnorzui::widgets {

// A deep-zoom picture as its publisher describes it: the full-resolution size, the tile grid and
// the levels, each half the size of the one before, and where each tile lies. Two standard
// descriptions are read: an IIIF Image API 2 or 3 "info.json" with static (level 0) tiles, named
// `{id}/{x},{y},{w},{h}/{size}/0/default.{format}`, and a Deep Zoom ".dzi", whose tiles are named
// `NAME_files/LEVEL/COLUMN_ROW.FORMAT` beside it.
//
// Pixel coordinates are full-resolution picture pixels with the origin at the top left, y downwards.

enum class PyramidLayout { Iiif2, Iiif3, DeepZoom };

struct PyramidLevel {
    // Full-resolution pixels per pixel of this level: 1, 2, 4, ...
    int downscale = 1;
    // The level's own size in pixels, and its grid of tiles.
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
    // The name of the level in tile names (Deep Zoom counts from the 1 x 1 level up).
    int number = 0;
};

// Where one tile's pixels go, in full-resolution pixels (its overlap included).
struct TileExtent {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct PyramidDescription {
    PyramidLayout layout = PyramidLayout::DeepZoom;
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    // Deep Zoom: pixels each tile repeats of its neighbours on every inner edge.
    int overlap = 0;
    // The tiles' file suffix: "jpg", "jpeg" or "png".
    std::string format;
    // Finest first: `levels[0]` is the full resolution.
    std::vector<PyramidLevel> levels;
    // What tile names are put behind: the IIIF "id", or the Deep Zoom "NAME_files" folder.
    std::string tileBase;

    // The coarsest level, shown first and kept below the finer ones.
    std::size_t overviewLevel() const { return levels.size() - 1; }
    TileExtent tileExtent(std::size_t level, int column, int row) const;
    // The tile's URL or path: `tileBase`, a slash, and the layout's tile name.
    std::string tileLocation(std::size_t level, int column, int row) const;
};

// The description, or why it was refused.
struct PyramidReading {
    std::optional<PyramidDescription> description;
    std::string problem;
};

// The largest picture side accepted (a 40,000 x 40,000 picture has sides 25 times smaller).
inline constexpr int kMaxPyramidSide = 1 << 20;
// Tile sides accepted: small enough to make one texture each, large enough that a window holds a
// few hundred of them, not millions.
inline constexpr int kMinPyramidTileSide = 16;
inline constexpr int kMaxPyramidTileSide = 4096;
// The coarsest level must be an overview of this many tiles at most, so that a picture zoomed far
// out costs a handful of tiles.
inline constexpr int kMaxOverviewTiles = 64;

// Reads `text` as an IIIF "info.json" (a JSON object) or a Deep Zoom ".dzi" (XML), whichever it
// is. `location` is the URL or path the text came from: Deep Zoom tiles lie beside it, and a
// relative IIIF "id" is read from there. Refused: sizes of zero or above `kMaxPyramidSide`, no
// tiles or tile sides outside the bounds above, scale factors other than 1, 2, 4, ... each twice the
// one before, an overview of more than `kMaxOverviewTiles` tiles, formats other than JPEG and PNG.
// Where the tiles may be fetched from is the caller's judgement (see `tileBase`).
PyramidReading readPyramidDescription(const std::string& text, const std::string& location);

}  // namespace velnorzui::widgets
