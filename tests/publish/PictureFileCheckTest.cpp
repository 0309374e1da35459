/*
 * Checks how picture bytes are recognised and how truncated files are told from whole ones. The
 * fixture makes real JPEG and PNG files and returns their bytes, which the tests cut or extend in
 * memory before passing them to pictureFormatOf and isComplete.
 */
#include "publish/PictureFileCheck.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

class PictureFileCheckTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;

    std::string picture(const char* name, Kind kind) const {
        const fs::path file = fs::path(scratch.path()) / name;
        makePicture(file, 300, 200, kind);
        return readFile(file);
    }
};

TEST_F(PictureFileCheckTest, APictureIsCompleteOnlyWhenItsDataReachesItsEnd) {
    const std::string jpeg = picture("a.jpg", Kind::Jpeg);
    const std::string png = picture("a.png", Kind::PngWithAlpha);
    // The cases below pass the format in by hand, so it is confirmed here first.
    ASSERT_EQ(pictureFormatOf(jpeg), PictureFormat::Jpeg);
    ASSERT_EQ(pictureFormatOf(png), PictureFormat::Png);

    struct Case {
        const char* what;
        std::string bytes;
        PictureFormat format;
        bool complete;
    };
    // The cuts follow the formats: a JPEG ends in a two-byte end marker, and a PNG in an end chunk
    // of 12 bytes (length, type and checksum, four each, with no data). Bytes after a JPEG's end
    // marker do not make it incomplete.
    const Case cases[] = {
        {"a whole JPEG", jpeg, PictureFormat::Jpeg, true},
        {"a JPEG with data appended after its end", jpeg + std::string(5000, '\x42'), PictureFormat::Jpeg,
         true},
        {"a JPEG without its last two bytes", jpeg.substr(0, jpeg.size() - 2), PictureFormat::Jpeg, false},
        {"a JPEG cut in its picture data", jpeg.substr(0, jpeg.size() * 2 / 3), PictureFormat::Jpeg, false},
        {"a JPEG cut in its headers", jpeg.substr(0, 40), PictureFormat::Jpeg, false},
        {"a whole PNG", png, PictureFormat::Png, true},
        {"a PNG without its end chunk", png.substr(0, png.size() - 12), PictureFormat::Png, false},
        {"a PNG cut in its picture data", png.substr(0, png.size() / 2), PictureFormat::Png, false},
        {"a PNG signature alone", png.substr(0, 8), PictureFormat::Png, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(isComplete(test.bytes, test.format), test.complete) << test.what;
    }
}

TEST_F(PictureFileCheckTest, TheFormatComesFromTheSignatureOnly) {
    // The GIF case gives its length because it ends in a zero byte, which would otherwise end the
    // string early. The last case holds seven of the eight bytes of a PNG signature.
    const std::pair<std::string, bool> others[] = {
        {"", false},
        {"hello", false},
        {std::string("GIF89a\x01\x00", 8), false},
        {"\xFF\xD8", false},
        {std::string("\x89PNG\r\n\x1a", 7), false},
    };
    for (const auto& [bytes, recognised] : others) {
        EXPECT_EQ(pictureFormatOf(bytes).has_value(), recognised) << bytes;
    }
}

}  // namespace
