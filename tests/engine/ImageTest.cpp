/*
 * Feeds encoded pictures to Image and checks which ones it accepts, what pixels come out and what
 * a refusal leaves behind. The input is either a real picture from encodeImage or a hand-built
 * header that declares a size with no picture behind it, so huge sizes can be tried without
 * building huge files. The formatCases table pairs such inputs with the expected verdict and
 * drives one parameterised test. The plain tests after it cover row order, JPEG loss, loading by
 * path and using one Image twice.
 */
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/Image.h"
#include "support/TestImages.h"

namespace {

using engine::Image;
using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using Bytes = std::vector<std::uint8_t>;

// Goes from the highest byte down, the order PNG uses for its integers: 8192 is 0x2000 and is
// appended as 00 00 20 00.
void appendBigEndian32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A PNG signature and IHDR chunk declaring the given size, followed by no real image data.
Bytes pngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The length counts only the chunk's data: four bytes each for width and height plus the five
    // single bytes, 13 in all. The type and the CRC are not part of it.
    appendBigEndian32(bytes, 13);
    bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
    appendBigEndian32(bytes, width);
    appendBigEndian32(bytes, height);
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    appendBigEndian32(bytes, 0);                 // CRC
    bytes.resize(bytes.size() + 64, 0);
    return bytes;
}

// SOI, an APP0 segment, then a baseline frame header declaring the given size.
Bytes jpegDeclaring(std::uint16_t width, std::uint16_t height) {
    // The length 0x0010 counts its own two bytes and the 14 after them, so the frame header starts
    // at byte 20. The table relies on that offset when it cuts this data.
    Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    // The length 0x11 is 17: two for itself, one for the precision, four for the size, one for the
    // component count and three for each of three components.
    bytes.insert(bytes.end(), {0xFF, 0xC0, 0x00, 0x11, 8});
    // JPEG stores the height before the width, the reverse of PNG.
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height)});
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width)});
    bytes.insert(bytes.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    bytes.resize(bytes.size() + 64, 0);
    return bytes;
}

// The length must not exceed the size of the input, because the end iterator is computed without a
// check.
Bytes prefix(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + length);
}

struct FormatCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores only.
    const char* name;
    Bytes bytes;
    bool decodes;
};

// GoogleTest finds this through the parameter's namespace and reports a failing case by name
// instead of dumping the object's bytes.
void PrintTo(const FormatCase& format, std::ostream* out) {
    *out << format.name;
}

std::vector<FormatCase> formatCases() {
    const Bytes png = encodeImage(ImageFileType::PNG, 3, 2, solidRgba(3, 2, 10, 20, 30));
    const Bytes jpeg = encodeImage(ImageFileType::JPEG, 16, 8, solidRgba(16, 8, 200, 100, 50));
    const Bytes bmp = encodeImage(ImageFileType::BMP, 3, 2, solidRgba(3, 2, 10, 20, 30));
    // A 1 x 1 GIF and an uncompressed 1 x 1 TGA: real files that other decoders would accept.
    const Bytes gif = {'G',  'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
                       0xFF, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
    const Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 0xFF, 0, 0, 0xFF};
    // Real, decodable files just inside and just outside the limit on one side.
    const Bytes pngAtLimit = encodeImage(ImageFileType::PNG, 8192, 1, solidRgba(8192, 1, 1, 2, 3));
    const Bytes pngOverLimit = encodeImage(ImageFileType::PNG, 8193, 1, solidRgba(8193, 1, 1, 2, 3));
    // Only the long side is over the limit. With 200,000 pixels the picture is small in area, so a
    // check on the pixel count alone would let it through.
    const Bytes png20000 = encodeImage(ImageFileType::PNG, 20000, 10, solidRgba(20000, 10, 1, 2, 3));
    const Bytes jpegAtLimit = encodeImage(ImageFileType::JPEG, 8, 8192, solidRgba(8, 8192, 1, 2, 3));
    const Bytes jpegOverLimit = encodeImage(ImageFileType::JPEG, 8, 8193, solidRgba(8, 8193, 1, 2, 3));
    // The cuts fall at chosen offsets. Twenty PNG bytes are signature, length, type and width, so
    // the height is missing; 24 bytes of the built JPEG end after the frame header's length,
    // before any size.
    return {
        {"png", png, true},
        {"png_8192_wide", pngAtLimit, true},
        {"png_8193_wide", pngOverLimit, false},
        {"png_20000_by_10", png20000, false},
        {"jpeg_8192_high", jpegAtLimit, true},
        {"jpeg_8193_high", jpegOverLimit, false},
        {"jpeg", jpeg, true},
        {"bmp", bmp, false},
        {"gif", gif, false},
        {"tga", tga, false},
        {"empty", {}, false},
        {"png_signature_only", prefix(png, 8), false},
        {"png_header_cut_in_ihdr", prefix(png, 20), false},
        {"png_body_cut", prefix(png, png.size() / 2), false},
        {"jpeg_cut_before_frame_header", prefix(jpeg, 4), false},
        {"jpeg_cut_inside_frame_header", prefix(jpegDeclaring(8, 8), 24), false},
        {"png_declaring_zero_width", pngDeclaring(0, 10), false},
        {"png_declaring_8192_by_8193", pngDeclaring(8192, 8193), false},
        {"png_declaring_16384_square", pngDeclaring(16384, 16384), false},
        {"png_declaring_4_billion_square", pngDeclaring(0xFFFFFFFFu, 0xFFFFFFFFu), false},
        {"jpeg_declaring_20000_by_10", jpegDeclaring(20000, 10), false},
        {"jpeg_declaring_8193_by_8192", jpegDeclaring(8193, 8192), false},
        {"jpeg_declaring_16384_square", jpegDeclaring(16384, 16384), false},
    };
}

class ImageFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageFormatTest, OnlyWellFormedPngAndJpegWithinTheSizeLimitDecode) {
    const FormatCase& format = GetParam();
    Image image;
    // For the empty case the size is 0 and data() may be a null pointer.
    EXPECT_EQ(image.initWithImageData(format.bytes.data(), format.bytes.size()), format.decodes);
    if (format.decodes) {
        EXPECT_GT(image.getWidth(), 0);
        // Four bytes per pixel are expected even from JPEG, which has no alpha: the 16 x 8 case
        // must give 512 bytes.
        EXPECT_EQ(image.getData().size(), static_cast<std::size_t>(image.getWidth()) *
                                              static_cast<std::size_t>(image.getHeight()) * 4);
    } else {
        EXPECT_EQ(image.getWidth(), 0);
        EXPECT_TRUE(image.getData().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Signatures, ImageFormatTest, ::testing::ValuesIn(formatCases()),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ImageTest, PngDecodesToRgbaBytesWithRowsFromTheTop) {
    // Top row: red, green; bottom row: blue, half-transparent white.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    const Bytes png = encodeImage(ImageFileType::PNG, 2, 2, rgba);
    Image image;
    ASSERT_TRUE(image.initWithImageData(png.data(), png.size()));
    EXPECT_EQ(image.getWidth(), 2);
    EXPECT_EQ(image.getHeight(), 2);
    // PNG is lossless, so the bytes must match exactly. The last pixel also shows that colours are
    // not multiplied by alpha, which would turn 255, 255, 255, 128 into four times 128.
    EXPECT_EQ(image.getData(), rgba);
}

TEST(ImageTest, JpegDecodesToOpaqueColoursCloseToTheOriginal) {
    const Bytes jpeg = encodeImage(ImageFileType::JPEG, 16, 16, solidRgba(16, 16, 200, 100, 50));
    Image image;
    ASSERT_TRUE(image.initWithImageData(jpeg.data(), jpeg.size()));
    // These stop the test on a wrong size, because the pixels are indexed directly below.
    ASSERT_EQ(image.getWidth(), 16);
    ASSERT_EQ(image.getHeight(), 16);
    const Bytes& pixels = image.getData();
    // JPEG is lossy, so each colour may be off by up to 6, while the alpha has to be exactly 255.
    EXPECT_NEAR(pixels[0], 200, 6);
    EXPECT_NEAR(pixels[1], 100, 6);
    EXPECT_NEAR(pixels[2], 50, 6);
    EXPECT_EQ(pixels[3], 255);
}

TEST(ImageTest, TheFormatComesFromTheBytesNotTheFileName) {
    testsupport::TemporaryDirectory directory;
    const std::string misnamed =
        directory.write("photo.jpg", encodeImage(ImageFileType::PNG, 4, 3, solidRgba(4, 3, 1, 2, 3)));
    const std::string bitmapNamedPng =
        directory.write("picture.png", encodeImage(ImageFileType::BMP, 4, 3, solidRgba(4, 3, 1, 2, 3)));
    Image image;
    EXPECT_TRUE(image.initWithImageFile(misnamed));
    EXPECT_EQ(image.getWidth(), 4);
    Image refused;
    EXPECT_FALSE(refused.initWithImageFile(bitmapNamedPng));
    // A file that does not exist is reported by the return value, like a refused format.
    EXPECT_FALSE(refused.initWithImageFile(directory.path() + "/missing.png"));
}

TEST(ImageTest, AFailedDecodeClearsAnEarlierPicture) {
    const Bytes png = encodeImage(ImageFileType::PNG, 2, 2, solidRgba(2, 2, 9, 9, 9));
    const Bytes tooLarge = pngDeclaring(20000, 10);
    Image image;
    ASSERT_TRUE(image.initWithImageData(png.data(), png.size()));
    // The same object is used again on purpose: if the refusal left it untouched, the width of 2
    // and the 16 bytes from the first decode would still be there.
    EXPECT_FALSE(image.initWithImageData(tooLarge.data(), tooLarge.size()));
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_TRUE(image.getData().empty());
}

TEST(ImageTest, TheLimitWithoutAWindowIs8192) {
    // The table's cases at 8192 and 8193 sit on either side of this value and have to move with
    // it.
    EXPECT_EQ(Image::maxImageDimension(), 8192);
}

}  // namespace
