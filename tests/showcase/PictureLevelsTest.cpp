/*
 * Checks makePictureLevels, which turns the bytes of one encoded picture into a thumbnail, a
 * highlight of the same size and a list of larger versions. A table pairs source sizes and formats
 * with the sizes expected; each source is drawn by twoColourPicture, and the results are compared
 * by size, format and content. Input that cannot be decoded has to give an empty result instead of
 * levels.
 */
#include "showcase/PictureLevels.h"

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace velnorzui::showcase;
using showcase_testing::isRedThenBlue;
using showcase_testing::twoColourPicture;

// The sizes in larger run from small to large, and the last one is the close-up. When larger is
// empty, closeUpIsTheFile is not looked at.
struct LevelsCase {
    const char* what;
    int width, height;
    PictureFormat format;
    PixelSize thumbnail;
    std::vector<PixelSize> larger;
    bool closeUpIsTheFile;
};

TEST(PictureLevels, EachPictureGetsLevelsSizedToWhatTheyShowInItsOwnFormat) {
    // Sizes keep the proportions of the source, rounded to whole pixels: 1000x4000 brought to 150
    // high is 37.5 wide, expected as 38, and 3000x2000 brought to 2048 wide is 1365.3 high,
    // expected as 1365. Nothing is enlarged, so 120x90 stays as it is and has no larger level.
    const LevelsCase cases[] = {
        {"a 4:3 photograph", 1600, 1200, PictureFormat::Jpeg, {200, 150}, {{720, 540}, {1600, 1200}}, true},
        {"a portrait photograph",
         1200,
         1600,
         PictureFormat::Jpeg,
         {113, 150},
         {{405, 540}, {1200, 1600}},
         true},
        {"a large photograph",
         3000,
         2000,
         PictureFormat::Jpeg,
         {200, 133},
         {{720, 480}, {2048, 1365}},
         false},
        {"a tall panorama", 1000, 4000, PictureFormat::Png, {38, 150}, {{135, 540}, {512, 2048}}, false},
        {"a drawing barely larger than the intermediate size",
         800,
         600,
         PictureFormat::Png,
         {200, 150},
         {{800, 600}},
         true},
        {"a small picture", 300, 225, PictureFormat::Jpeg, {200, 150}, {{300, 225}}, true},
        {"a picture no larger than a thumbnail", 120, 90, PictureFormat::Png, {120, 90}, {}, false},
    };
    for (const LevelsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = twoColourPicture(c.width, c.height, c.format);
        auto levels = makePictureLevels(file);
        ASSERT_TRUE(levels);
        EXPECT_EQ(levels->thumbnail.width, c.thumbnail.width);
        EXPECT_EQ(levels->thumbnail.height, c.thumbnail.height);
        EXPECT_EQ(levels->highlight.width, c.thumbnail.width);
        EXPECT_EQ(levels->highlight.height, c.thumbnail.height);
        // The loops below index both lists by the same position, so a difference in length has to
        // end the test here.
        ASSERT_EQ(levels->larger.size(), c.larger.size());
        std::vector<const EncodedPicture*> all{&levels->thumbnail, &levels->highlight};
        for (size_t index = 0; index < c.larger.size(); ++index) {
            EXPECT_EQ(levels->larger[index].width, c.larger[index].width) << index;
            EXPECT_EQ(levels->larger[index].height, c.larger[index].height) << index;
            all.push_back(&levels->larger[index]);
        }
        for (const EncodedPicture* picture : all) {
            EXPECT_EQ(picture->format, c.format);
            // The format is read from the bytes themselves, so a level that is labelled correctly
            // but encoded as something else still fails.
            EXPECT_EQ(pictureFormatOf(picture->bytes), c.format) << "served as what it came in";
        }
        for (size_t index = 0; index < c.larger.size(); ++index) {
            EXPECT_TRUE(isRedThenBlue(levels->larger[index].bytes)) << index;
        }
        EXPECT_TRUE(isRedThenBlue(levels->thumbnail.bytes));
        if (!levels->larger.empty()) {
            // The 1600x1200 source must come back byte for byte, while 3000x2000 is scaled to
            // 2048x1365 and so must differ from its file.
            EXPECT_EQ(levels->larger.back().bytes == file, c.closeUpIsTheFile)
                << "a file that fits the close-up bound is served unchanged";
            EXPECT_LE(std::max(levels->larger.back().width, levels->larger.back().height), kCloseUpMaxSide);
        }
    }
}

TEST(PictureLevels, BytesThatAreNoPictureGiveNoLevels) {
    EXPECT_FALSE(makePictureLevels("not a picture"));
    // The first 100 bytes keep the JPEG signature but not the whole picture, so recognising the
    // format is not enough to pass.
    EXPECT_FALSE(makePictureLevels(twoColourPicture(640, 480, PictureFormat::Jpeg).substr(0, 100)));
}

}  // namespace
