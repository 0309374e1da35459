#include "showcase/PictureCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace velnorzui::showcase;

// Reads back one pixel of a PNG as RGBA.
SDL_Color pixelAt(const std::string& png, int x, int y) {
    SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1);
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    auto* pixels = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
    SDL_Color colour{pixels[0], pixels[1], pixels[2], pixels[3]};
    SDL_FreeSurface(surface);
    return colour;
}

// A width x height picture, left half red and right half blue, encoded as PNG or JPEG.
std::string twoColourPicture(int width, int height, bool jpeg) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect left{0, 0, width / 2, height};
    SDL_Rect right{width / 2, 0, width - width / 2, height};
    SDL_FillRect(surface, &left, SDL_MapRGBA(surface->format, 255, 0, 0, 255));
    SDL_FillRect(surface, &right, SDL_MapRGBA(surface->format, 0, 0, 255, 255));
    std::string bytes(static_cast<size_t>(width * height * 4 + 65536), '\0');
    SDL_RWops* stream = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    int failed = jpeg ? IMG_SaveJPG_RW(surface, stream, 0, 95) : IMG_SavePNG_RW(surface, stream, 0);
    bytes.resize(failed == 0 ? static_cast<size_t>(SDL_RWtell(stream)) : 0);
    SDL_RWclose(stream);
    SDL_FreeSurface(surface);
    return bytes;
}

bool isPng(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

TEST(PictureCodec, ThumbnailsFitTheBoxKeepProportionsAndContent) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {{800, 600, 200, 150},
                          {600, 800, 113, 150},
                          {1000, 100, 200, 20},
                          {120, 90, 120, 90},
                          {3000, 3000, 150, 150}};
    for (const Case& c : cases) {
        auto thumbnail = makeThumbnail(twoColourPicture(c.width, c.height, false), 200, 150);
        ASSERT_TRUE(thumbnail) << c.width << "x" << c.height;
        EXPECT_TRUE(isPng(thumbnail->bytes));
        EXPECT_EQ(thumbnail->width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail->height, c.expectedHeight) << c.width << "x" << c.height;
        SDL_Color left = pixelAt(thumbnail->bytes, 1, thumbnail->height / 2);
        SDL_Color right = pixelAt(thumbnail->bytes, thumbnail->width - 2, thumbnail->height / 2);
        EXPECT_GT(left.r, 200);
        EXPECT_LT(left.b, 50);
        EXPECT_GT(right.b, 200);
        EXPECT_LT(right.r, 50);
    }
}

TEST(PictureCodec, PngIsKeptAndJpegIsConvertedToPng) {
    std::string png = twoColourPicture(64, 48, false);
    auto kept = pictureAsPng(png);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, png);
    EXPECT_EQ(kept->width, 64);
    EXPECT_EQ(kept->height, 48);

    std::string jpeg = twoColourPicture(64, 48, true);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(isPng(jpeg));
    auto converted = pictureAsPng(jpeg);
    ASSERT_TRUE(converted);
    EXPECT_TRUE(isPng(converted->bytes));
    EXPECT_EQ(converted->width, 64);
    EXPECT_EQ(converted->height, 48);
    EXPECT_GT(pixelAt(converted->bytes, 5, 24).r, 200);
}

TEST(PictureCodec, BytesThatAreNoPictureGiveNothing) {
    for (const std::string& bytes :
         {std::string(), std::string("not a picture"), std::string("\x89PNG\r\n\x1a\n")}) {
        EXPECT_FALSE(pictureAsPng(bytes));
        EXPECT_FALSE(makeThumbnail(bytes, 200, 150));
        EXPECT_FALSE(makeHighlight(bytes, 6));
    }
}

TEST(PictureCodec, HighlightFramesTheThumbnailAndBlankIsTransparent) {
    auto thumbnail = makeThumbnail(twoColourPicture(400, 300, false), 200, 150);
    ASSERT_TRUE(thumbnail);
    auto highlight = makeHighlight(thumbnail->bytes, 6);
    ASSERT_TRUE(highlight);
    EXPECT_EQ(highlight->width, thumbnail->width);
    EXPECT_EQ(highlight->height, thumbnail->height);
    SDL_Color frame = pixelAt(highlight->bytes, 2, 2);
    EXPECT_GT(frame.g, 150) << "the frame is light blue, not the red of the picture";
    SDL_Color inside = pixelAt(highlight->bytes, 20, 75);
    EXPECT_GT(inside.r, 200);

    auto blank = makeBlankPng();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->width, 1);
    EXPECT_EQ(pixelAt(blank->bytes, 0, 0).a, 0);
}

}  // namespace
