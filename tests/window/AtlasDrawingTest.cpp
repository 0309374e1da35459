#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/renderer/GLRenderer.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/RealWindow.h"
#include "support/TestImages.h"

namespace {

using engine::Color3B;
using engine::Sprite;
using engine::Texture2D;
using testsupport::colourIs;

const Color3B kRed(255, 0, 0);
const Color3B kGreen(0, 255, 0);
const Color3B kBlue(0, 0, 255);

// Textures small enough to share atlas pages and large enough to have their own, drawn in a real
// window and read back.
class AtlasDrawingTest : public testsupport::RealWindowTest {
  protected:
    Texture2D* solidTexture(int width, int height, const Color3B& colour) {
        const auto pixels = testsupport::solidRgba(width, height, colour.r, colour.g, colour.b);
        return Texture2D::createWithPixels(pixels.data(), width, height);
    }
    Sprite* spriteAt(Texture2D* texture, float x, float y, float scale = 1.0f) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(x, y);
        sprite->setScale(scale);
        scene->addChild(sprite);
        return sprite;
    }
    const engine::GLRenderer& renderer() const {
        return static_cast<const engine::GLRenderer&>(*director()->getRenderer());
    }
};

TEST_F(AtlasDrawingTest, NeighboursOnAPageNeverBleedIntoAMagnifiedTexture) {
    // Made one after another, the three lie side by side on the first page.
    Texture2D* green = solidTexture(4, 4, kGreen);
    Texture2D* red = solidTexture(4, 4, kRed);
    Texture2D* blue = solidTexture(4, 4, kBlue);
    ASSERT_EQ(renderer().getSurfaceOf(green->getName()), renderer().getSurfaceOf(red->getName()));
    ASSERT_EQ(renderer().getSurfaceOf(blue->getName()), renderer().getSurfaceOf(red->getName()));
    spriteAt(red, 300, 300, 40.0f);  // 160 x 160, from 220 to 380
    drawFrame();
    EXPECT_EQ(countPixelsUnlike(kRed, 221, 221, 379, 379, 2), 0) << "edges included, one pixel in";
    for (int along = 225; along < 380; along += 25) {
        EXPECT_TRUE(colourIs(pixelAt(221, along), kRed, 2)) << "left edge at " << along;
        EXPECT_TRUE(colourIs(pixelAt(378, along), kRed, 2)) << "right edge at " << along;
        EXPECT_TRUE(colourIs(pixelAt(along, 221), kRed, 2)) << "bottom edge at " << along;
        EXPECT_TRUE(colourIs(pixelAt(along, 378), kRed, 2)) << "top edge at " << along;
    }
}

TEST_F(AtlasDrawingTest, ARegionGivenBackAndTakenAgainShowsOnlyTheNewPixels) {
    Texture2D* old = solidTexture(30, 30, kGreen);
    old->retain();
    const unsigned int surface = renderer().getSurfaceOf(old->getName());
    old->release();
    engine::AutoreleasePool::getInstance()->clear();
    Texture2D* fresh = solidTexture(30, 30, kBlue);
    EXPECT_EQ(renderer().getSurfaceOf(fresh->getName()), surface);
    spriteAt(fresh, 100, 100, 4.0f);
    drawFrame();
    EXPECT_EQ(countPixelsUnlike(kBlue, 41, 41, 159, 159, 2), 0);
}

TEST_F(AtlasDrawingTest, OverlappingPicturesAndLabelsKeepTheirDrawingOrder) {
    Texture2D* label = solidTexture(100, 40, kRed);
    Texture2D* picture = solidTexture(1100, 600, kBlue);  // a texture of its own
    Texture2D* icon = solidTexture(20, 20, kGreen);
    spriteAt(label, 200, 200);                         // 150..250 x 180..220
    spriteAt(picture, 800, 300, 0.25f);                // 662.5..937.5 x 225..375, apart from the others
    spriteAt(solidTexture(10, 10, kGreen), 240, 200);  // on the label, same page
    spriteAt(picture, 250, 300, 0.1f);                 // 195..305 x 270..330, apart from the label
    spriteAt(icon, 250, 300);                          // on top of the second picture
    Sprite* corner = spriteAt(solidTexture(50, 50, kRed), 290, 320);  // over the picture's corner
    drawFrame();
    EXPECT_TRUE(colourIs(pixelAt(160, 200), kRed)) << "label";
    EXPECT_TRUE(colourIs(pixelAt(240, 200), kGreen)) << "the mark drawn over the label";
    EXPECT_TRUE(colourIs(pixelAt(800, 300), kBlue)) << "picture";
    EXPECT_TRUE(colourIs(pixelAt(250, 300), kGreen)) << "icon over the second picture";
    EXPECT_TRUE(colourIs(pixelAt(200, 300), kBlue)) << "second picture beside the icon";
    EXPECT_TRUE(colourIs(pixelAt(300, 320), kRed)) << "the last sprite covers the picture's corner";
    EXPECT_EQ(renderer().getDrawCallCount(), 3u) << "page, picture, page";
    corner->setVisible(false);
    drawFrame();
    EXPECT_EQ(renderer().getDrawCallCount(), 3u) << "the icon cannot move back past the picture";
}

// A picture of its own whose sides are powers of two lies on a surface a texel larger; the extra
// column and row repeat its edge, so its right and bottom edges stay its own colour.
TEST_F(AtlasDrawingTest, APictureWithSidesOfPowersOfTwoShowsItsEdgesWhole) {
    Texture2D* tall = solidTexture(16, 1024, kRed);
    EXPECT_NE(renderer().getSurfaceOf(tall->getName()),
              renderer().getSurfaceOf(solidTexture(4, 4, kRed)->getName()));
    spriteAt(tall, 480, 320, 1.0f)
        ->setScaleX(20.0f);  // 320 x 1024: from x 320 to 640, past the window's height
    Sprite* flat = spriteAt(solidTexture(2048, 4, kGreen), 480, 100);  // 2048 x 4, scaled to 512 x 80
    flat->setScaleX(0.25f);
    flat->setScaleY(20.0f);
    drawFrame();
    for (int y = 150; y < 600; y += 50) {
        EXPECT_TRUE(colourIs(pixelAt(638, y), kRed, 2)) << "right edge at " << y;
        EXPECT_TRUE(colourIs(pixelAt(321, y), kRed, 2)) << "left edge at " << y;
    }
    for (int x = 230; x < 730; x += 50) {
        EXPECT_TRUE(colourIs(pixelAt(x, 61), kGreen, 2)) << "bottom edge at " << x;
        EXPECT_TRUE(colourIs(pixelAt(x, 138), kGreen, 2)) << "top edge at " << x;
    }
}

TEST_F(AtlasDrawingTest, APictureUploadedInBandsShowsWholeOnceComplete) {
    // 600 x 700, red above green: a texture of its own, uploaded over many frames.
    auto rgba = testsupport::solidRgba(600, 700, 0, 255, 0);
    std::fill(rgba.begin(), rgba.begin() + 600 * 350 * 4, 0);
    for (std::size_t i = 0; i < 600u * 350u * 4u; i += 4) {
        rgba[i] = 255;
        rgba[i + 3] = 255;
    }
    const auto file = testsupport::encodeImage(testsupport::ImageFileType::PNG, 600, 700, rgba);
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageData(file.data(), file.size()));
    engine::TextureCache* cache = director()->getTextureCache();
    cache->setUploadBytesPerFrame(64 * 1024);
    Sprite* shown = nullptr;
    cache->addImageAsync(image, "bands", [&](Texture2D* texture) {
        shown = spriteAt(texture, 480, 320, 0.5f);  // 330..630 x 145..495
    });
    image->release();
    int frames = 0;
    while (shown == nullptr && frames < 200) {
        drawFrame();
        ++frames;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(frames, 600 * 700 * 4 / (64 * 1024)) << "in bands";
    drawFrame();
    EXPECT_EQ(countPixelsUnlike(kRed, 332, 323, 628, 493, 2), 0) << "upper half";
    EXPECT_EQ(countPixelsUnlike(kGreen, 332, 147, 628, 317, 2), 0) << "lower half";
}

}  // namespace
