/*
 * Runs processPicture on generated pictures and inspects the files it writes. The inputs are red
 * on the left and blue on the right, so a resized level can be checked for content as well as
 * size. One test walks a table of shapes and compares the returned PublishedPicture with both the
 * table and the files on disk; the other feeds it damaged input and expects an error text and no
 * output.
 */
#include "publish/PictureProcessor.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "publish/PictureSizes.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

// A width x height picture, left half red and right half blue.
void makeTwoColourPicture(const fs::path& path, int width, int height, PictureFormat format) {
    startPictureLibrary(1);
    // Band 0 of xyz holds each pixel's x coordinate, so the comparison below yields a mask of the
    // left half.
    vips::VImage x = vips::VImage::xyz(width, height)[0];
    vips::VImage left = x < (width / 2);
    // The cast gives 8-bit samples, and the copy marks them as sRGB so that the file is saved as
    // an ordinary colour picture.
    vips::VImage picture = left.ifthenelse(std::vector<double>{255, 0, 0}, std::vector<double>{0, 0, 255})
                               .cast(VIPS_FORMAT_UCHAR)
                               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    fs::create_directories(path.parent_path());
    if (format == PictureFormat::Jpeg) {
        // High quality keeps the colours close to pure, within the limits isRedThenBlue sets.
        picture.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 95));
    } else {
        picture.pngsave(path.c_str());
    }
}

// Samples one pixel near each side at half height. The limits of 200 and 60 leave room for
// compression and resizing losses, yet a mirrored or recoloured picture fails.
bool isRedThenBlue(const fs::path& path) {
    vips::VImage picture = vips::VImage::new_from_file(path.c_str());
    const std::vector<double> left = picture.getpoint(1, picture.height() / 2);
    const std::vector<double> right = picture.getpoint(picture.width() - 2, picture.height() / 2);
    return left[0] > 200 && left[2] < 60 && right[2] > 200 && right[0] < 60;
}

struct LevelsCase {
    const char* what;
    int width, height;
    PictureFormat format;
    PixelSize thumbnail;
    // Levels beyond the thumbnail, smallest first, so the last one is the close-up.
    std::vector<PixelSize> larger;
    // Has no effect when larger is empty, as there is no close-up to compare.
    bool closeUpIsTheFile;
};

class PictureProcessorTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    OutputFolder output{scratch.path() + "/site"};

    PictureTask taskFor(const fs::path& file, const std::string& id) const {
        PictureTask task;
        task.sourceFile = file.string();
        task.picture.source = file.filename().string();
        // The second test looks for this folder to see whether anything was written.
        task.picture.folder = "feed";
        task.picture.id = id;
        return task;
    }
};

TEST_F(PictureProcessorTest, EachPictureGetsLevelsSizedToWhatTheyShowInItsOwnFormat) {
    // Sizes keep the proportions and are rounded: 1200x1600 fitted to a height of 150 gives 112.5,
    // so 113 wide. The close-up's longer side stops at 2048, so 3000x2000 becomes 2048x1365 and
    // can no longer be the source file itself.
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
    int number = 0;
    for (const LevelsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "p" + std::to_string(number++);
        const fs::path file = fs::path(scratch.path()) / "in" / (id + extensionOf(c.format));
        makeTwoColourPicture(file, c.width, c.height, c.format);
        auto result = processPicture(taskFor(file, id), output);
        // The message is evaluated on failure only, when the variant does hold the error text; on
        // success this std::get would throw.
        ASSERT_TRUE(std::holds_alternative<PublishedPicture>(result)) << std::get<std::string>(result);
        const PublishedPicture& levels = std::get<PublishedPicture>(result);
        EXPECT_EQ(levels.format, c.format);
        EXPECT_EQ(levels.width, c.width);
        EXPECT_EQ(levels.height, c.height);
        EXPECT_EQ(levels.thumbnail.width, c.thumbnail.width);
        EXPECT_EQ(levels.thumbnail.height, c.thumbnail.height);
        // The highlight shares the thumbnail's size, so the table has no column for it.
        EXPECT_EQ(levels.highlight.width, c.thumbnail.width);
        EXPECT_EQ(levels.highlight.height, c.thumbnail.height);
        ASSERT_EQ(levels.larger.size(), c.larger.size());
        // Pointers into levels, which stays unchanged while they are in use.
        std::vector<const LevelFile*> all{&levels.thumbnail, &levels.highlight};
        for (size_t index = 0; index < c.larger.size(); ++index) {
            EXPECT_EQ(levels.larger[index].width, c.larger[index].width) << index;
            EXPECT_EQ(levels.larger[index].height, c.larger[index].height) << index;
            all.push_back(&levels.larger[index]);
        }
        for (const LevelFile* level : all) {
            // Reads the written file again, so the sizes reported in the result are checked
            // against the real ones.
            const PictureFacts facts = pictureFacts(fs::path(output.path()) / level->path);
            EXPECT_EQ(facts.loader, c.format == PictureFormat::Jpeg ? "jpegload" : "pngload")
                << level->path << ": served as what it came in";
            EXPECT_EQ(facts.width, level->width) << level->path;
            EXPECT_EQ(facts.height, level->height) << level->path;
        }
        for (const LevelFile& level : levels.larger) {
            EXPECT_TRUE(isRedThenBlue(fs::path(output.path()) / level.path)) << level.path;
        }
        EXPECT_TRUE(isRedThenBlue(fs::path(output.path()) / levels.thumbnail.path));
        if (!levels.larger.empty()) {
            // Compares to a bool first, so a mismatch does not print whole picture files.
            EXPECT_EQ(readFile(fs::path(output.path()) / levels.larger.back().path) == readFile(file),
                      c.closeUpIsTheFile)
                << "a file that fits the close-up bound is served unchanged";
        }
        // Thumbnail and highlight, plus the larger levels.
        EXPECT_EQ(levels.files.size(), 2 + c.larger.size());
    }
}

TEST_F(PictureProcessorTest, BytesThatAreNoPictureGiveNoLevelsAndLeaveNothingBehind) {
    const fs::path photograph = fs::path(scratch.path()) / "in" / "good.jpg";
    makeTwoColourPicture(photograph, 640, 480, PictureFormat::Jpeg);
    const std::string bytes = readFile(photograph);
    // Two of these are real JPEG data cut short: the first 100 bytes, and half the file, which
    // still has valid headers. A decoder that tolerates missing data could accept the latter.
    const std::pair<const char*, std::string> cases[] = {
        {"words.jpg", "not a picture"},
        {"cut.jpg", bytes.substr(0, 100)},
        {"half.jpg", bytes.substr(0, bytes.size() / 2)},
        {"empty.png", ""},
    };
    for (const auto& [name, contents] : cases) {
        const fs::path file = fs::path(scratch.path()) / "in" / name;
        writeFile(file, contents);
        auto result = processPicture(taskFor(file, fs::path(name).stem().string()), output);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << name;
        EXPECT_FALSE(std::get<std::string>(result).empty()) << name;
    }
    // Holds because no case here succeeds and the output folder is new for this test.
    EXPECT_FALSE(fs::exists(fs::path(output.path()) / "feed"));
}

}  // namespace
