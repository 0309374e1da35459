#include "publish/PictureSizes.h"

#include <algorithm>
#include <cmath>

namespace velnorzui::publish {

namespace {

int longSide(const PixelSize& size) {
    return std::max(size.width, size.height);
}

}  // namespace

PixelSize fittedSize(int width, int height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0) {
        return {1, 1};
    }
    const double factor =
        std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    return {std::max(1, static_cast<int>(std::lround(width * factor))),
            std::max(1, static_cast<int>(std::lround(height * factor)))};
}

std::vector<PixelSize> largerLevelSizes(int width, int height) {
    const PixelSize thumbnail = fittedSize(width, height, kThumbnailMaxWidth, kThumbnailMaxHeight);
    const PixelSize closeUp = fittedSize(width, height, kCloseUpMaxSide, kCloseUpMaxSide);
    if (longSide(closeUp) <= longSide(thumbnail)) {
        return {};
    }
    std::vector<PixelSize> sizes;
    const PixelSize intermediate = fittedSize(width, height, kIntermediateMaxWidth, kIntermediateMaxHeight);
    if (longSide(intermediate) >= kLevelStep * longSide(thumbnail) &&
        longSide(closeUp) >= kLevelStep * longSide(intermediate)) {
        sizes.push_back(intermediate);
    }
    sizes.push_back(closeUp);
    return sizes;
}

bool needsTiles(int width, int height) {
    return std::max(width, height) > kTiledAboveSide;
}

std::vector<PyramidLevel> pyramidLevels(int width, int height) {
    std::vector<PyramidLevel> levels;
    if (!needsTiles(width, height)) {
        return levels;
    }
    int levelWidth = width;
    int levelHeight = height;
    for (int index = 0; std::max(levelWidth, levelHeight) > kCloseUpMaxSide; ++index) {
        levels.push_back({index, levelWidth, levelHeight, (levelWidth + kTileSize - 1) / kTileSize,
                          (levelHeight + kTileSize - 1) / kTileSize});
        levelWidth = (levelWidth + 1) / 2;
        levelHeight = (levelHeight + 1) / 2;
    }
    return levels;
}

std::vector<Tile> tilesOf(const PyramidLevel& level) {
    std::vector<Tile> tiles;
    tiles.reserve(static_cast<size_t>(level.columns) * static_cast<size_t>(level.rows));
    for (int row = 0; row < level.rows; ++row) {
        for (int column = 0; column < level.columns; ++column) {
            const int x = column * kTileSize;
            const int y = row * kTileSize;
            tiles.push_back({level.index, column, row, x, y, std::min(kTileSize, level.width - x),
                             std::min(kTileSize, level.height - y)});
        }
    }
    return tiles;
}

std::string tileName(const std::string& id, const Tile& tile, const std::string& extension) {
    return "tiles/" + id + "/" + std::to_string(tile.level) + "/" + std::to_string(tile.column) + "_" +
           std::to_string(tile.row) + extension;
}

}  // namespace velnorzui::publish
