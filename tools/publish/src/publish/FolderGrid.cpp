/*
 * Works out a folder screen's layout from its two counts alone. The constructor fixes the grid
 * and, above kOverviewAbove pictures, the blocks and their sheet zoom; the other methods only
 * derive positions and sizes from those fields. Without an overview the block fields stay zero, so
 * blockOf, blockLeft and blockBottom must not be called then, as they divide by them.
 */
#include "publish/FolderGrid.h"

#include <algorithm>
#include <cmath>

#include "publish/PictureSizes.h"

namespace velnorzui::publish {

namespace {

size_t ceilDivide(size_t value, size_t by) {
    return (value + by - 1) / by;
}

}  // namespace

FolderGrid::FolderGrid(size_t folders, size_t pictures) {
    const size_t count = folders + pictures;
    // Makes the grid wider than tall: 10 cells give ceil(sqrt(15)) = 4 columns and 3 rows. An
    // empty folder keeps one column so that cellX and cellY can still divide by it.
    columns =
        count == 0
            ? 1
            : std::min(count, static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(count) * 1.5))));
    rows = count == 0 ? 0 : ceilDivide(count, columns);
    contentWidth = static_cast<double>(columns) * kCellWidth;
    contentHeight = static_cast<double>(rows) * kCellHeight + kTitleBand;
    overview = pictures > kOverviewAbove;
    if (!overview) {
        return;
    }
    // 200 pictures make 18 columns and 12 rows, so a block is 9 by 6 cells.
    blockColumns = ceilDivide(columns, kBlocksAcross);
    blockRows = ceilDivide(rows, kBlocksDown);
    blocksAcross = ceilDivide(columns, blockColumns);
    blocksDown = ceilDivide(rows, blockRows);
    // Needs the block sizes set above. The cap takes hold once a block side passes 2048 * 6 =
    // 12288 units.
    sheetZoom = std::min({kSheetZoom, kLargestSheetSide / blockWidth(), kLargestSheetSide / blockHeight()});
}

double FolderGrid::cellX(size_t cell) const {
    return kCellWidth / 2.0 + static_cast<double>(cell % columns) * kCellWidth;
}

double FolderGrid::cellY(size_t cell) const {
    // Counts down from the title band because y grows upwards; the thumbnail box starts 5 units
    // below the cell's top.
    return contentHeight - kTitleBand - static_cast<double>(cell / columns) * kCellHeight -
           kThumbnailMaxHeight / 2.0 - 5.0;
}

size_t FolderGrid::blockOf(size_t cell) const {
    // With 18 columns and blocks of 9 by 6, cell 119 is in row 6, column 11, and so in block 1 * 2
    // + 1 = 3.
    return (cell / columns) / blockRows * blocksAcross + (cell % columns) / blockColumns;
}

double FolderGrid::blockLeft(size_t block) const {
    return static_cast<double>(block % blocksAcross) * blockWidth();
}

double FolderGrid::blockBottom(size_t block) const {
    const double top = contentHeight - kTitleBand - static_cast<double>(block / blocksAcross) * blockHeight();
    return top - blockHeight();
}

int FolderGrid::sheetWidth() const {
    return std::max(1, static_cast<int>(std::lround(blockWidth() * sheetZoom)));
}

int FolderGrid::sheetHeight() const {
    return std::max(1, static_cast<int>(std::lround(blockHeight() * sheetZoom)));
}

}  // namespace velnorzui::publish
