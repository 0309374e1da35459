/*
 * Feeds pictures encoded in memory, whole or damaged, to decodeImage and checks the RGBA pixels
 * that come out, the refusal of bad input, and what a DecodeBudget holds during and after a
 * decode. The helpers build a PNG or JPEG, and some then rewrite its header, so that a refusal can
 * be traced to that one change. A decoded image keeps its pixels reserved for as long as it lives,
 * so the tests that read the budget depend on when the result is destroyed.
 */
#include "engine/image/ImageDecoder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <atomic>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "EncodedPictures.h"

namespace {

using engine::DecodeBudget;
using engine::decodeImage;
using engine::DecodeOptions;
using imagetests::Bytes;
using imagetests::encodeJpeg;
using imagetests::encodePng;
using imagetests::JpegPicture;
using imagetests::PngPicture;

constexpr int kPalette = 3;
constexpr int kGrey = 0;
constexpr int kGreyAlpha = 4;
constexpr int kRgb = 2;
constexpr int kRgba = 6;

struct PngVariant {
    const char* name;
    PngPicture picture;
    // The first pixel and the last one, as RGBA.
    std::vector<std::uint8_t> firstPixel;
    std::vector<std::uint8_t> lastPixel;
};

PngPicture png(int width, int height, int colourType, int bitDepth, Bytes samples) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = colourType;
    picture.bitDepth = bitDepth;
    picture.samples = std::move(samples);
    return picture;
}

std::vector<PngVariant> pngVariants() {
    // Colour and alpha are stored apart: the second pixel picks entry 1, whose colour is 200, 100,
    // 50 and whose alpha is 0. The colour is expected back unchanged, so a decoder that multiplied
    // colour by alpha would fail here.
    PngPicture palette = png(2, 1, kPalette, 8, {0, 1});
    palette.palette = {10, 20, 30, 200, 100, 50};
    palette.transparency = {255, 0};
    PngPicture lowBitPalette = png(3, 1, kPalette, 2, {0b00011000});  // entries 0, 1, 2
    lowBitPalette.palette = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    PngPicture greyKey = png(2, 1, kGrey, 8, {7, 9});
    greyKey.transparency = {9};
    PngPicture interlaced = png(9, 9, kRgb, 8, imagetests::gradientSamples(9, 9, 3));
    interlaced.interlaced = true;
    const Bytes gradient = imagetests::gradientSamples(9, 9, 3);
    const std::size_t last = gradient.size() - 3;
    // The expected pixels follow from bringing each sample to 8 bits: one-bit grey 0 and 1 become
    // 0 and 255, a 16-bit 0x1234 becomes 0x12, and grey is repeated in red, green and blue. Alpha
    // is 255 unless the file supplies it or a transparent key matches, as grey 9 does.
    return {
        {"rgba", png(1, 2, kRgba, 8, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"rgb_gets_opaque_alpha", png(2, 1, kRgb, 8, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255}, {4, 5, 6, 255}},
        {"grey", png(2, 1, kGrey, 8, {0, 200}), {0, 0, 0, 255}, {200, 200, 200, 255}},
        {"grey_one_bit", png(2, 1, kGrey, 1, {0b01000000}), {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"grey_alpha", png(1, 1, kGreyAlpha, 8, {90, 60}), {90, 90, 90, 60}, {90, 90, 90, 60}},
        {"grey_with_transparent_key", greyKey, {7, 7, 7, 255}, {9, 9, 9, 0}},
        {"rgb_16_bit",
         png(1, 1, kRgb, 16, {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF}),
         {0x12, 0x80, 0xFF, 255},
         {0x12, 0x80, 0xFF, 255}},
        {"palette_with_transparency", palette, {10, 20, 30, 255}, {200, 100, 50, 0}},
        {"palette_two_bit", lowBitPalette, {1, 1, 1, 255}, {3, 3, 3, 255}},
        {"interlaced",
         interlaced,
         {gradient[0], gradient[1], gradient[2], 255},
         {gradient[last], gradient[last + 1], gradient[last + 2], 255}},
    };
}

// In the rgba variant the two pixels lie one above the other, so rows delivered bottom-up would
// swap first and last and fail.
TEST(ImageDecoderTest, EveryKindOfPngComesOutAsRgbaRowsFromTheTop) {
    for (const PngVariant& variant : pngVariants()) {
        SCOPED_TRACE(variant.name);
        const Bytes file = encodePng(variant.picture);
        std::optional<engine::DecodedImage> decoded = decodeImage(file.data(), file.size());
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->width, variant.picture.width);
        ASSERT_EQ(decoded->height, variant.picture.height);
        ASSERT_EQ(decoded->pixels.size(), static_cast<std::size_t>(decoded->width) * decoded->height * 4);
        EXPECT_EQ(Bytes(decoded->pixels.begin(), decoded->pixels.begin() + 4), variant.firstPixel);
        EXPECT_EQ(Bytes(decoded->pixels.end() - 4, decoded->pixels.end()), variant.lastPixel);
    }
}

// The pictures are one solid colour, which block transforms and reduced chroma resolution barely
// change, so the first pixel shows whether the colour conversion is right. In the CMYK case the
// inverted samples make red 0 * 255 / 255 = 0, and green and blue 255.
TEST(ImageDecoderTest, GreyProgressiveAndCmykJpegsComeOutAsOpaqueRgba) {
    const struct {
        const char* name;
        int components;
        bool progressive;
        Bytes pixel;  // every sample of the solid picture
        std::vector<int> expected;
    } cases[] = {
        {"rgb", 3, false, {200, 100, 50}, {200, 100, 50}},
        {"rgb_progressive", 3, true, {200, 100, 50}, {200, 100, 50}},
        {"grey", 1, false, {120}, {120, 120, 120}},
        // libjpeg writes CMYK the Adobe way, inverted: 0 is full ink. Cyan ink alone is cyan.
        {"cmyk", 4, false, {0, 255, 255, 255}, {0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegPicture picture;
        picture.width = 16;
        picture.height = 8;
        picture.components = c.components;
        picture.progressive = c.progressive;
        for (int index = 0; index < picture.width * picture.height; ++index) {
            picture.samples.insert(picture.samples.end(), c.pixel.begin(), c.pixel.end());
        }
        const Bytes file = encodeJpeg(picture);
        std::optional<engine::DecodedImage> decoded = decodeImage(file.data(), file.size());
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->width, 16);
        ASSERT_EQ(decoded->height, 8);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // JPEG is lossy, so a difference of up to 6 is accepted: 194 to 206 for an expected
            // 200.
            EXPECT_NEAR(decoded->pixels[channel], c.expected[channel], 6) << "channel " << channel;
        }
        EXPECT_EQ(decoded->pixels[3], 255);
    }
}

// [SECTION] Bytes that must fail, and fail soon --------------------------------------------------

// A PNG whose text chunks sit between the header and the image data, where a cut once made the
// old decoder loop forever, and whose image data comes in several chunks.
Bytes pngWithTextAfterTheHeader() {
    // The cut sweep expects a decoded cut to be 24 by 16, so this size and the one in jpegOf have
    // to change together with it.
    PngPicture picture = png(24, 16, kRgba, 8, imagetests::gradientSamples(24, 16, 4));
    picture.texts = {{"Comment", std::string(300, 'x')}, {"Title", "cut me anywhere"}};
    picture.idatChunkBytes = 64;
    return encodePng(picture);
}

Bytes jpegOf(bool progressive) {
    JpegPicture picture;
    picture.width = 24;
    picture.height = 16;
    picture.progressive = progressive;
    picture.samples = imagetests::gradientSamples(24, 16, 3);
    return encodeJpeg(picture);
}

long peakResidentKilobytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ImageDecoderTest, AFileCutAtAnyByteFailsOrDecodesInBoundedTime) {
    using Clock = std::chrono::steady_clock;
    // Fail-safe bounds far above what a cut takes (well under a millisecond).
    constexpr auto kSlowestCut = std::chrono::seconds(2);
    const struct {
        const char* name;
        Bytes file;
    } files[] = {
        {"png_with_text_after_header", pngWithTextAfterTheHeader()},
        {"jpeg_baseline", jpegOf(false)},
        {"jpeg_progressive", jpegOf(true)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        DecodeBudget budget;
        DecodeOptions options;
        options.budget = &budget;
        // A PNG ends in a 12-byte chunk (length 4, type 4, checksum 4, no data), so the cuts from
        // size - 12 to size - 1 can still hold the whole picture, 12 in all. A JPEG's end marker
        // is only 2 bytes, well within the same limit.
        int decodedCuts = 0;
        Clock::duration slowest{};
        const Clock::time_point sweepStart = Clock::now();
        for (std::size_t length = 0; length < file.file.size(); ++length) {
            const Bytes cut = imagetests::prefix(file.file, length);
            const Clock::time_point start = Clock::now();
            std::optional<engine::DecodedImage> decoded = decodeImage(cut.data(), cut.size(), options);
            slowest = std::max(slowest, Clock::now() - start);
            if (decoded) {
                ++decodedCuts;
                EXPECT_EQ(decoded->width, 24) << "cut at " << length;
                EXPECT_EQ(decoded->height, 16) << "cut at " << length;
            }
            // A cut that did decode still has its pixels reserved; they have to go before the
            // budget can be expected to read zero.
            decoded.reset();
            ASSERT_EQ(budget.reserved(), 0u) << "a failed decode keeps memory, cut at " << length;
        }
        const auto sweep = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sweepStart);
        EXPECT_LT(slowest, kSlowestCut);
        // Only cuts after the last byte the picture needs (the end chunk, the end marker) may decode.
        EXPECT_LE(decodedCuts, 12);
        std::cout << "[ sweep    ] " << file.name << ": " << file.file.size() << " cuts in " << sweep.count()
                  << " us, slowest " << std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()
                  << " us, peak RSS " << peakResidentKilobytes() << " kB\n";
        std::optional<engine::DecodedImage> whole = decodeImage(file.file.data(), file.file.size(), options);
        EXPECT_TRUE(whole);
    }
}

void appendBigEndian32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A PNG signature and header chunk (with a correct CRC) declaring the given size, then one byte.
Bytes pngDeclaring(std::uint32_t width, std::uint32_t height) {
    PngPicture picture = png(1, 1, kRgba, 8, {1, 2, 3, 4});
    Bytes file = encodePng(picture);
    // 33 bytes are the 8-byte signature and the header chunk: length 4, type 4, data 13, checksum
    // 4.
    Bytes header = imagetests::prefix(file, 33);
    // The first 16 bytes end just before the width, so the new width and height land at 16 and 20
    // and the old ones are left out.
    Bytes sized = imagetests::prefix(header, 16);
    appendBigEndian32(sized, width);
    appendBigEndian32(sized, height);
    sized.insert(sized.end(), header.begin() + 24, header.begin() + 29);
    // CRC over the chunk type and data.
    std::uint32_t crc = 0xFFFFFFFFu;
    // Starts at 12 to leave out the length field. With a wrong checksum the file could be refused
    // for that alone, and the size limit would go untested.
    for (std::size_t index = 12; index < 29; ++index) {
        crc ^= sized[index];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    appendBigEndian32(sized, crc ^ 0xFFFFFFFFu);
    sized.push_back(0);
    return sized;
}

// A real JPEG whose frame header is rewritten to declare the given size.
Bytes jpegDeclaring(std::uint16_t width, std::uint16_t height) {
    Bytes file = jpegOf(false);
    // Starts after the two-byte start marker and looks for FF C0, the baseline frame header, which
    // is why the file is encoded non-progressive. Length (2 bytes) and precision (1) follow the
    // marker, then height at +5 and width at +7: 16384 is 0x4000 and becomes 40 00. The bound
    // keeps the write at +8 inside the file.
    for (std::size_t index = 2; index + 8 < file.size(); ++index) {
        if (file[index] == 0xFF && file[index + 1] == 0xC0) {
            file[index + 5] = static_cast<std::uint8_t>(height >> 8);
            file[index + 6] = static_cast<std::uint8_t>(height);
            file[index + 7] = static_cast<std::uint8_t>(width >> 8);
            file[index + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return file;
}

// 8193 by 1 would need only 32772 bytes, so it has to fail on its side length, one above the 8192
// that the large JPEG test decodes. The largest case, 0xFFFFFFFF squared times 4, does not fit in
// 64 bits, so a size check that multiplied first could wrap around.
TEST(ImageDecoderTest, LyingOrForeignFilesAreRefusedBeforeAnyPixelMemory) {
    const std::string html = "<!DOCTYPE html><html><body>Not Found</body></html>";
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"png_declaring_16384_square", pngDeclaring(16384, 16384)},
        {"png_declaring_8193_by_1", pngDeclaring(8193, 1)},
        {"png_declaring_4_billion_square", pngDeclaring(0xFFFFFFFFu, 0xFFFFFFFFu)},
        {"png_declaring_zero_height", pngDeclaring(10, 0)},
        {"jpeg_declaring_16384_square", jpegDeclaring(16384, 16384)},
        {"jpeg_declaring_65535_by_8", jpegDeclaring(65535, 8)},
        {"html_served_as_jpeg", Bytes(html.begin(), html.end())},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0}},
        {"jpeg_signature_alone", {0xFF, 0xD8, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeBudget budget;
        DecodeOptions options;
        options.budget = &budget;
        EXPECT_FALSE(decodeImage(c.file.data(), c.file.size(), options));
        // The peak, not the current figure: memory reserved and then given back would leave
        // reserved() at 0 but still show here.
        EXPECT_EQ(budget.peak(), 0u) << "memory was reserved for a picture that was refused";
    }
}

TEST(ImageDecoderTest, ThePicturesInFlightShareOneBudget) {
    const Bytes file = encodePng(png(64, 64, kRgb, 8, imagetests::gradientSamples(64, 64, 3)));
    const std::size_t pictureBytes = 64 * 64 * 4;
    // Room for exactly two pictures of 64 * 64 * 4 = 16384 bytes: RGB goes in, but four bytes per
    // pixel are reserved. The second decode has nothing to spare beyond its own pixels.
    DecodeBudget budget(pictureBytes * 2);
    DecodeOptions options;
    options.budget = &budget;
    std::optional<engine::DecodedImage> first = decodeImage(file.data(), file.size(), options);
    std::optional<engine::DecodedImage> second = decodeImage(file.data(), file.size(), options);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(budget.reserved(), pictureBytes * 2);
    EXPECT_FALSE(decodeImage(file.data(), file.size(), options)) << "a third does not fit beside two";
    first.reset();
    EXPECT_TRUE(decodeImage(file.data(), file.size(), options)) << "the first one gave its share back";
}

TEST(ImageDecoderTest, LargeJpegsFitTheirWorkingMemory) {
    // The widest baseline picture and a large progressive one, whose whole coefficient buffer the
    // decoder reserves and allows itself before it starts.
    const struct {
        int width;
        int height;
        bool progressive;
    } cases[] = {{8192, 16, false}, {2000, 1500, true}, {16, 8192, true}, {8192, 512, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        JpegPicture picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.progressive = c.progressive;
        picture.samples = imagetests::gradientSamples(c.width, c.height, 3);
        const Bytes file = encodeJpeg(picture);
        DecodeBudget budget;
        DecodeOptions options;
        options.budget = &budget;
        std::optional<engine::DecodedImage> decoded = decodeImage(file.data(), file.size(), options);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        // 2000 by 1500 has to leave 12,000,000 bytes reserved; anything above that would be
        // working memory not given back.
        EXPECT_EQ(budget.reserved(), static_cast<std::size_t>(c.width) * c.height * 4)
            << "only the pixels stay reserved once the decode is done";
    }
}

// Both files hold the same 16 by 16 grey picture and differ only in the number of scans, so the
// limit lies between 60 and 400. Each progressive scan can make the decoder walk the coefficients
// again, so a small file could otherwise cost a great deal of time.
TEST(ImageDecoderTest, AJpegWithMoreScansThanAnyEncoderWritesFails) {
    JpegPicture picture;
    picture.width = 16;
    picture.height = 16;
    picture.components = 1;
    picture.samples = imagetests::gradientSamples(16, 16, 1);
    picture.scanCount = 60;
    const Bytes usual = encodeJpeg(picture);
    picture.scanCount = 400;
    const Bytes absurd = encodeJpeg(picture);
    EXPECT_TRUE(decodeImage(usual.data(), usual.size()));
    EXPECT_FALSE(decodeImage(absurd.data(), absurd.size()));
}

// The flag is already set when the decode starts, so the outcome does not depend on timing.
// Clearing it and decoding again through the same options shows that the flag alone made the files
// fail.
TEST(ImageDecoderTest, ACancelledDecodeStops) {
    const Bytes pngFile = encodePng(png(32, 32, kRgb, 8, imagetests::gradientSamples(32, 32, 3)));
    const Bytes jpegFile = jpegOf(true);
    std::atomic<bool> cancel{true};
    DecodeOptions options;
    options.cancel = &cancel;
    EXPECT_FALSE(decodeImage(pngFile.data(), pngFile.size(), options));
    EXPECT_FALSE(decodeImage(jpegFile.data(), jpegFile.size(), options));
    cancel = false;
    EXPECT_TRUE(decodeImage(pngFile.data(), pngFile.size(), options));
    EXPECT_TRUE(decodeImage(jpegFile.data(), jpegFile.size(), options));
}

}  // namespace
