/*
 * Checks that readImageFileExtent gets a picture's width and height from the header of a file on
 * disk, and answers with no value when there is none to read. Each case is encoded or cut in
 * memory, written to a temporary directory and read back by path. Width and height differ in the
 * good cases, so swapping them would be noticed.
 */
#include "engine/image/ImageHeader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/image/EncodedPictures.h"
#include "support/TestImages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A JPEG with a metadata segment of `bytes` before its frame header, as cameras write them.
Bytes withMetadataSegment(const Bytes& jpeg, std::size_t bytes) {
    // A segment's length counts its own two bytes but not the marker: 600 bytes give 602, stored
    // as 02 5A. It has 16 bits, so at most 65533 bytes fit.
    const std::size_t length = bytes + 2;
    Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    segment.resize(segment.size() + bytes, 0xAB);
    Bytes out = jpeg;
    // Goes in after the two-byte start marker, which has to stay first.
    out.insert(out.begin() + 2, segment.begin(), segment.end());
    return out;
}

TEST(ImageHeaderTest, TheSizeAFileDeclaresIsReadWithoutDecodingIt) {
    imagetests::JpegPicture progressive;
    progressive.width = 40;
    progressive.height = 24;
    progressive.progressive = true;
    progressive.samples = imagetests::gradientSamples(40, 24, 3);
    const Bytes png = testsupport::encodeImage(testsupport::ImageFileType::PNG, 37, 21,
                                               testsupport::solidRgba(37, 21, 1, 2, 3));
    const Bytes jpeg = testsupport::encodeImage(testsupport::ImageFileType::JPEG, 300, 17,
                                                testsupport::solidRgba(300, 17, 1, 2, 3));
    // A PNG cut at 20 still has its width (bytes 16 to 19) but not its height. The JPEG cut at 300
    // ends inside the metadata, which runs up to byte 605.
    const struct Case {
        const char* what;
        Bytes bytes;
        std::optional<std::pair<int, int>> extent;
    } cases[] = {
        {"PNG", png, std::make_pair(37, 21)},
        {"JPEG", jpeg, std::make_pair(300, 17)},
        {"progressive JPEG", imagetests::encodeJpeg(progressive), std::make_pair(40, 24)},
        {"JPEG with metadata before its frame", withMetadataSegment(jpeg, 60000), std::make_pair(300, 17)},
        {"PNG cut inside its header", imagetests::prefix(png, 20), std::nullopt},
        {"JPEG cut before its frame", imagetests::prefix(withMetadataSegment(jpeg, 600), 300), std::nullopt},
        {"BMP",
         testsupport::encodeImage(testsupport::ImageFileType::BMP, 4, 4,
                                  testsupport::solidRgba(4, 4, 1, 2, 3)),
         std::nullopt},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    testsupport::TemporaryDirectory directory;
    for (const Case& c : cases) {
        // The extension says nothing about the format, so it has to be told from the content.
        const std::optional<engine::ImageExtent> extent =
            engine::readImageFileExtent(directory.write(std::string(c.what) + ".file", c.bytes));
        ASSERT_EQ(extent.has_value(), c.extent.has_value()) << c.what;
        if (extent) {
            EXPECT_EQ(extent->width, c.extent->first) << c.what;
            EXPECT_EQ(extent->height, c.extent->second) << c.what;
        }
    }
    EXPECT_FALSE(engine::readImageFileExtent(directory.path() + "/missing.png").has_value());
}

}  // namespace
