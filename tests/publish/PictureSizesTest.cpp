#include "publish/PictureSizes.h"

#include <gtest/gtest.h>

using namespace velnorzui::publish;

namespace {

struct PyramidCase {
    int width;
    int height;
    std::vector<PyramidLevel> levels;
};

TEST(TilePyramid, HasOneLevelPerPowerOfTwoDownToTheCloseUp) {
    const PyramidCase cases[] = {
        {12000, 8000, {{0, 12000, 8000, 24, 16}, {1, 6000, 4000, 12, 8}, {2, 3000, 2000, 6, 4}}},
        // Halving rounds up, so the last column and row are always covered.
        {9001, 5, {{0, 9001, 5, 18, 1}, {1, 4501, 3, 9, 1}, {2, 2251, 2, 5, 1}}},
        {4097, 4097, {{0, 4097, 4097, 9, 9}, {1, 2049, 2049, 5, 5}}},
        {3000, 8193, {{0, 3000, 8193, 6, 17}, {1, 1500, 4097, 3, 9}, {2, 750, 2049, 2, 5}}},
        {4096, 4096, {}},
        {800, 600, {}},
    };
    for (const PyramidCase& test : cases) {
        const std::vector<PyramidLevel> levels = pyramidLevels(test.width, test.height);
        ASSERT_EQ(levels.size(), test.levels.size()) << test.width << "x" << test.height;
        for (size_t index = 0; index < levels.size(); ++index) {
            const PyramidLevel& got = levels[index];
            const PyramidLevel& want = test.levels[index];
            EXPECT_EQ(got.index, want.index);
            EXPECT_EQ(got.width, want.width) << test.width << "x" << test.height << " level " << index;
            EXPECT_EQ(got.height, want.height) << test.width << "x" << test.height << " level " << index;
            EXPECT_EQ(got.columns, want.columns) << test.width << "x" << test.height << " level " << index;
            EXPECT_EQ(got.rows, want.rows) << test.width << "x" << test.height << " level " << index;
        }
    }
}

TEST(TilePyramid, TilesCoverEachLevelExactlyOnce) {
    for (const PyramidLevel& level : pyramidLevels(9001, 5000)) {
        long long area = 0;
        for (const Tile& tile : tilesOf(level)) {
            EXPECT_GT(tile.width, 0);
            EXPECT_GT(tile.height, 0);
            EXPECT_LE(tile.width, kTileSize);
            EXPECT_LE(tile.height, kTileSize);
            EXPECT_EQ(tile.x, tile.column * kTileSize);
            EXPECT_EQ(tile.y, tile.row * kTileSize);
            EXPECT_LE(tile.x + tile.width, level.width);
            EXPECT_LE(tile.y + tile.height, level.height);
            area += static_cast<long long>(tile.width) * tile.height;
        }
        EXPECT_EQ(area, static_cast<long long>(level.width) * level.height) << "level " << level.index;
    }
    const std::vector<Tile> finest = tilesOf(pyramidLevels(9001, 5000).front());
    EXPECT_EQ(finest.back().width, 9001 - 17 * kTileSize);
    EXPECT_EQ(finest.back().height, 5000 - 9 * kTileSize);
    EXPECT_EQ(tileName("big", finest.back(), ".jpg"), "tiles/big/0/17_9.jpg");
}

struct LevelCase {
    int width;
    int height;
    std::vector<PixelSize> larger;
};

TEST(PictureLevels, AreSizedToWhatTheyShow) {
    const LevelCase cases[] = {
        {1600, 1200, {{720, 540}, {1600, 1200}}},
        {4000, 3000, {{720, 540}, {2048, 1536}}},
        {12000, 8000, {{720, 480}, {2048, 1365}}},
        // Too close to the close-up for an intermediate level of its own.
        {800, 600, {{800, 600}}},
        {200, 150, {}},
        {120, 90, {}},
        {1000, 3000, {{180, 540}, {683, 2048}}},
    };
    for (const LevelCase& test : cases) {
        const std::vector<PixelSize> sizes = largerLevelSizes(test.width, test.height);
        ASSERT_EQ(sizes.size(), test.larger.size()) << test.width << "x" << test.height;
        for (size_t index = 0; index < sizes.size(); ++index) {
            EXPECT_EQ(sizes[index].width, test.larger[index].width) << test.width << "x" << test.height;
            EXPECT_EQ(sizes[index].height, test.larger[index].height) << test.width << "x" << test.height;
        }
    }
    EXPECT_TRUE(needsTiles(4097, 10));
    EXPECT_FALSE(needsTiles(4096, 4096));
}

}  // namespace
