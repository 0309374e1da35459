#pragma once

#include <cstddef>

namespace velnorzui::publish {

// Where a folder screen places its cells (sub-folders first, then pictures, row by row from the
// top left) and, for a folder of many pictures, the blocks of its overview: the grid cut into at
// most kBlocksAcross x kBlocksDown blocks, each drawn far off by one contact sheet of its
// thumbnails, so the first view of the folder asks for a handful of pictures and thumbnails come
// as the zoom brings them into view. Canvas units; y grows upwards.
struct FolderGrid {
    static constexpr double kCellWidth = 240.0;
    static constexpr double kCellHeight = 210.0;
    static constexpr double kTitleBand = 80.0;
    // A folder with more pictures than this gets an overview.
    static constexpr size_t kOverviewAbove = 120;
    static constexpr size_t kBlocksAcross = 2;
    static constexpr size_t kBlocksDown = 2;
    // The zoom at which a contact sheet is drawn at its own pixel size, and the largest sheet side.
    static constexpr double kSheetZoom = 1.0 / 6.0;
    static constexpr int kLargestSheetSide = 2048;

    size_t columns = 1;
    size_t rows = 0;
    double contentWidth = 0.0;
    double contentHeight = 0.0;

    bool overview = false;
    size_t blockColumns = 0;  // cells across one block
    size_t blockRows = 0;     // cells down one block
    size_t blocksAcross = 0;
    size_t blocksDown = 0;
    double sheetZoom = kSheetZoom;  // at most kSheetZoom, less when a sheet would be too large

    FolderGrid(size_t folders, size_t pictures);

    // The centre of the thumbnail box of a cell.
    double cellX(size_t cell) const;
    double cellY(size_t cell) const;

    size_t blockOf(size_t cell) const;
    size_t blockCount() const { return blocksAcross * blocksDown; }
    // A block's rectangle: its left and bottom edges, its size.
    double blockLeft(size_t block) const;
    double blockBottom(size_t block) const;
    double blockWidth() const { return static_cast<double>(blockColumns) * kCellWidth; }
    double blockHeight() const { return static_cast<double>(blockRows) * kCellHeight; }
    // A block's contact sheet in pixels.
    int sheetWidth() const;
    int sheetHeight() const;
};

}  // namespace velnorzui::publish
