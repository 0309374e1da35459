/*
 * Turns a zoom factor into an index into the description's levels, and a picture rectangle into
 * the half-open range of tiles it meets on one such level. Both functions are pure calculations,
 * and the second indexes the levels unchecked, so its level must exist.
 */
#include "widgets/PyramidView.h"

#include <algorithm>
#include <cmath>

namespace velnorzui::widgets {

std::size_t levelForZoom(const PyramidDescription& description, double windowPixelsPerPixel) {
    // The negated test also catches NaN, which falls to the overview like zero and negative zooms.
    if (!(windowPixelsPerPixel > 0.0) || description.levels.empty()) {
        return description.levels.empty() ? 0 : description.overviewLevel();
    }
    // Level indexes count halvings: zoom 0.3 gives log2(3.33), about 1.74, so level 2.
    const double wanted = std::round(std::log2(1.0 / windowPixelsPerPixel));
    const double coarsest = static_cast<double>(description.overviewLevel());
    return static_cast<std::size_t>(std::clamp(wanted, 0.0, coarsest));
}

TileRange tilesMeeting(const PyramidDescription& description, std::size_t level, const PixelRect& rect) {
    TileRange range;
    range.level = level;
    const PyramidLevel& grid = description.levels[level];
    // A tile's own area in full-resolution pixels (Deep Zoom levels are rounded up, so their tiles
    // cover a little less than the downscale says).
    const double tileWidth = static_cast<double>(description.tileWidth) * description.width / grid.width;
    const double tileHeight = static_cast<double>(description.tileHeight) * description.height / grid.height;
    // IIIF tiles step by exact multiples of the downscale, 512 x 4 = 2048.
    const bool isIiif = description.layout != PyramidLayout::DeepZoom;
    const double columnWidth =
        isIiif ? static_cast<double>(description.tileWidth) * grid.downscale : tileWidth;
    const double rowHeight =
        isIiif ? static_cast<double>(description.tileHeight) * grid.downscale : tileHeight;
    // Clamping before the cast keeps huge quotients within int; a start beyond the picture gives
    // the count itself, hence an empty range.
    const auto first = [](double start, double step, int count) {
        return static_cast<int>(std::clamp(std::floor(start / step), 0.0, static_cast<double>(count)));
    };
    // With 512-pixel steps, a stop at 1024 gives 2, leaving out the tile that is only touched.
    const auto end = [](double stop, double step, int count) {
        return static_cast<int>(std::clamp(std::ceil(stop / step), 0.0, static_cast<double>(count)));
    };
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !(rect.width > 0.0) || !(rect.height > 0.0) ||
        !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
        return range;
    }
    range.column0 = first(rect.x, columnWidth, grid.columns);
    range.column1 = end(rect.x + rect.width, columnWidth, grid.columns);
    range.row0 = first(rect.y, rowHeight, grid.rows);
    range.row1 = end(rect.y + rect.height, rowHeight, grid.rows);
    return range;
}

}  // namespace velnorzui::widgets
