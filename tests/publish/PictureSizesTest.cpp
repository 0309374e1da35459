/*
 * Checks the arithmetic of level sizes without touching any picture: largerLevelSizes for the
 * levels above the thumbnail, and needsTiles for its limit.
 */
#include "publish/PictureSizes.h"

#include <gtest/gtest.h>

using namespace velnorzui::publish;

namespace {

struct LevelCase {
    int width;
    int height;
    std::vector<PixelSize> larger;
};

TEST(PictureLevels, AreSizedToWhatTheyShow) {
    // Results are rounded to the nearest pixel: 1000x3000 limited to 2048 high is 682.67 wide, so
    // 683. For 800x600 an intermediate level would be 720x540, nearly the close-up.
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
    // One side over 4096 is enough, however short the other is.
    EXPECT_TRUE(needsTiles(4097, 10));
    EXPECT_FALSE(needsTiles(4096, 4096));
}

}  // namespace
