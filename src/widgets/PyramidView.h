#pragma once

#include <cstddef>

#include "widgets/PyramidDescription.h"

namespace velnorzui::widgets {

// Which tiles of a pyramid a view needs: the level nearest the zoom and the tiles of a level that
// meet a rectangle. Rectangles are in full-resolution picture pixels, origin at the top left.

struct PixelRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Columns [column0, column1) and rows [row0, row1) of one level.
struct TileRange {
    std::size_t level = 0;
    int column0 = 0;
    int column1 = 0;
    int row0 = 0;
    int row1 = 0;

    bool empty() const { return column0 >= column1 || row0 >= row1; }
    bool contains(int column, int row) const {
        return column >= column0 && column < column1 && row >= row0 && row < row1;
    }
    bool operator==(const TileRange& other) const {
        return level == other.level && column0 == other.column0 && column1 == other.column1 &&
               row0 == other.row0 && row1 == other.row1;
    }
    bool operator!=(const TileRange& other) const { return !(*this == other); }
};

// The level whose pixels come nearest to window pixels at `windowPixelsPerPixel` window pixels
// per full-resolution pixel (nearest in powers of two), within the levels there are.
std::size_t levelForZoom(const PyramidDescription& description, double windowPixelsPerPixel);

// The tiles of `level` whose own area (overlap left aside) meets `rect`, clipped to the picture.
TileRange tilesMeeting(const PyramidDescription& description, std::size_t level, const PixelRect& rect);

}  // namespace velnorzui::widgets
