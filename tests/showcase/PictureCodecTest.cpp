/*
 * Makes two-colour pictures in memory, takes them through reading, decoding, scaling, framing and
 * encoding, and inspects the resulting bytes. Failure shows as an empty result, which the tests
 * check before using a picture further.
 */
#include "showcase/PictureCodec.h"

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace velnorzui::showcase;
using showcase_testing::isRedThenBlue;
using showcase_testing::pixelAt;
using showcase_testing::twoColourPicture;

// The smaller of the two ratios is applied to both sides and capped at 1. For 600 x 800 it is 150
// / 800, so the width is 112.5, rounded to 113. For 5000 x 1 the height would be 0.04, but a side
// never drops below 1.
TEST(PictureCodec, FittedSizesKeepProportionsAndNeverEnlarge) {
    struct Case {
        int width, height, maxWidth, maxHeight, expectedWidth, expectedHeight;
    };
    const Case cases[] = {{800, 600, 200, 150, 200, 150},   {600, 800, 200, 150, 113, 150},
                          {1000, 100, 200, 150, 200, 20},   {120, 90, 200, 150, 120, 90},
                          {3000, 3000, 200, 150, 150, 150}, {3000, 2000, 2048, 2048, 2048, 1365},
                          {5000, 1, 200, 150, 200, 1}};
    for (const Case& c : cases) {
        PixelSize size = fittedSize(c.width, c.height, c.maxWidth, c.maxHeight);
        EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height;
    }
}

TEST(PictureCodec, ScaledPicturesKeepTheirContentInEitherFormat) {
    for (PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        const std::string source = twoColourPicture(1600, 1200, format);
        DecodedPicture decoded = decodePicture(source);
        ASSERT_TRUE(decoded);
        // 1599 x 1199 is one pixel short on each side, a ratio that does not divide evenly. The
        // check looks at colours, since resampling and JPEG change the exact bytes.
        for (PixelSize size : {PixelSize{200, 150}, PixelSize{720, 540}, PixelSize{1599, 1199}}) {
            auto encoded = encodePicture(scaledPicture(decoded, size.width, size.height), format);
            ASSERT_TRUE(encoded);
            EXPECT_EQ(encoded->format, format);
            EXPECT_EQ(pictureFormatOf(encoded->bytes), format) << "the bytes are what they say";
            EXPECT_EQ(encoded->width, size.width);
            EXPECT_EQ(encoded->height, size.height);
            EXPECT_TRUE(isRedThenBlue(encoded->bytes)) << size.width;
        }
    }
}

TEST(PictureCodec, FilesAreReadByteForByteWithTheirFormatAndSize) {
    for (PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        const std::string file = twoColourPicture(64, 48, format);
        auto picture = readPicture(file);
        ASSERT_TRUE(picture);
        // Reading must hand on the original bytes, not a re-encoded copy.
        EXPECT_EQ(picture->bytes, file);
        EXPECT_EQ(picture->format, format);
        EXPECT_EQ(picture->width, 64);
        EXPECT_EQ(picture->height, 48);
    }
}

TEST(PictureCodec, BytesThatAreNoPictureGiveNothing) {
    const std::string jpeg = twoColourPicture(64, 48, PictureFormat::Jpeg);
    // Some rows begin with a genuine PNG or JPEG signature and then stop, so recognising the
    // signature is not enough to accept a file.
    for (const std::string& bytes :
         {std::string(), std::string("not a picture"), std::string("\x89PNG\r\n\x1a\n"),
          std::string("\xFF\xD8\xFF\xE0 cut short"), std::string("GIF89a"), jpeg.substr(0, 20)}) {
        EXPECT_FALSE(readPicture(bytes));
        EXPECT_FALSE(decodePicture(bytes));
    }
    EXPECT_FALSE(pictureFormatOf("GIF89a"));
    // An empty decoded picture encodes to nothing, so a failed decode can be passed along.
    EXPECT_FALSE(encodePicture(DecodedPicture(), PictureFormat::Png));
}

TEST(PictureCodec, FramedPictureHasABrightBorderAndBlankIsTransparent) {
    DecodedPicture thumbnail = decodePicture(twoColourPicture(200, 150, PictureFormat::Png));
    // The 6 pixel frame is drawn inside the picture, so the size stays 200 x 150. Pixel (2, 2)
    // lies in the frame, while (20, 75) lies beyond it in the red left half.
    auto framed = encodePicture(framedPicture(thumbnail, 6), PictureFormat::Png);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->width, 200);
    EXPECT_EQ(framed->height, 150);
    EXPECT_GT(pixelAt(framed->bytes, 2, 2).g, 150) << "the frame is light blue, not the red of the picture";
    EXPECT_GT(pixelAt(framed->bytes, 20, 75).r, 200);

    auto blank = makeBlankPng();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->format, PictureFormat::Png);
    EXPECT_EQ(blank->width, 1);
    EXPECT_EQ(pixelAt(blank->bytes, 0, 0).a, 0);
}

}  // namespace
