// What a person sees when zooming: text zoomed in as sharp as text of that size, and a picture
// zoomed far out smooth rather than aliased. Drawn by the GL renderer in a real window and read
// back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/RealWindow.h"
#include "support/TestImages.h"

namespace {

using engine::Color3B;
using engine::Label;
using engine::Texture2D;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 20.0f;
constexpr float kZoom = 8.0f;

// A window's grey levels in a rectangle, rows from the bottom.
struct GreyPatch {
    int width = 0;
    int height = 0;
    std::vector<int> grey;
    int at(int x, int y) const { return grey[static_cast<std::size_t>(y * width + x)]; }
};

class ZoomedDrawingTest : public testsupport::RealWindowTest {
  protected:
    GreyPatch patch(int x0, int y0, int width, int height) const {
        GreyPatch result{width, height, {}};
        for (int y = y0; y < y0 + height; ++y) {
            for (int x = x0; x < x0 + width; ++x) {
                const Color3B colour = pixelAt(x, y);
                result.grey.push_back((colour.r + colour.g + colour.b) / 3);
            }
        }
        return result;
    }
    Label* labelAt(float fontSize, float x, float y, float scale) {
        engine::TTFConfig config;
        config.fontFilePath = kFont;
        config.fontSize = fontSize;
        Label* label = Label::createWithTTF(config, "Rag", engine::TextHAlignment::LEFT);
        label->setAnchorPoint(engine::Vec2::ZERO);
        label->setPosition(x, y);
        label->setScale(scale);
        scene->addChild(label);
        return label;
    }
};

// How many of the reference's ink pixels the subject misses by more than a third of full scale,
// at the best of small shifts (the two blocks may differ in height by a few pixels, and the text
// sits from the top of its block).
int strayPixels(const GreyPatch& reference, const GreyPatch& subject, int* inkPixels) {
    constexpr int kShift = 8;
    constexpr int kStray = 85;
    int best = -1;
    *inkPixels = 0;
    for (int dy = -kShift; dy <= kShift; ++dy) {
        for (int dx = -kShift; dx <= kShift; ++dx) {
            int stray = 0;
            int ink = 0;
            for (int y = kShift; y < reference.height - kShift; ++y) {
                for (int x = kShift; x < reference.width - kShift; ++x) {
                    const int expected = reference.at(x, y);
                    const int drawn = subject.at(x + dx, y + dy);
                    ink += expected > 0 || drawn > 0 ? 1 : 0;
                    stray += std::abs(expected - drawn) > kStray ? 1 : 0;
                }
            }
            if (best < 0 || stray < best) {
                best = stray;
                *inkPixels = ink;
            }
        }
    }
    return best;
}

TEST_F(ZoomedDrawingTest, TextZoomedInIsAsSharpAsTextOfThatSize) {
    // The same text at eight times the font size, at scale 1, left of the window.
    Label* reference = labelAt(kFontSize * kZoom, 20.0f, 200.0f, 1.0f);
    drawFrame();
    const engine::Rect referenceBox = reference->getBoundingBox();
    const int width = static_cast<int>(referenceBox.size.width) + 16;
    const int height = static_cast<int>(referenceBox.size.height) + 16;
    const GreyPatch expected = patch(12, 192, width, height);
    reference->removeFromParent();

    // The font size zoomed in eight times, first while the view moves: the bitmap of the font
    // size, scaled, which must fail the comparison.
    Label* zoomed = labelAt(kFontSize, 20.0f, 200.0f, kZoom);
    director()->noteViewMoving();
    drawFrame();
    ASSERT_EQ(zoomed->getRasterStep(), 1);
    int ink = 0;
    const int blurred = strayPixels(expected, patch(12, 192, width, height), &ink);
    ASSERT_GT(ink, 1000) << "the text has ink";
    EXPECT_GT(blurred, ink / 20) << "the scaled bitmap is far from text of that size";

    // At rest it is rasterised at its size on the screen and matches.
    drawFrame();
    drawFrame();
    ASSERT_EQ(zoomed->getRasterStep(), 8);
    const int sharp = strayPixels(expected, patch(12, 192, width, height), &ink);
    EXPECT_LT(sharp, ink / 200) << "blurred " << blurred << ", sharp " << sharp << " of " << ink;
}

// A picture of one-texel black and white squares; sides of multiples of 8 halve exactly three times.
engine::Image* checkerboard(int side) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 4), 255);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::uint8_t level = (x + y) % 2 == 0 ? 0 : 255;
            std::uint8_t* texel = &pixels[static_cast<std::size_t>((y * side + x) * 4)];
            texel[0] = texel[1] = texel[2] = level;
        }
    }
    const auto file = testsupport::encodeImage(testsupport::ImageFileType::PNG, side, side, pixels);
    auto* image = new engine::Image();
    EXPECT_TRUE(image->initWithImageData(file.data(), file.size()));
    image->autorelease();
    return image;
}

TEST_F(ZoomedDrawingTest, APictureZoomedFarOutIsSmoothGreyNotAliased) {
    // Pictures as the program's pictures come, through the texture cache: a large one with a
    // surface of its own, a small one on a page shared with others; beside them the same pixels in
    // an exact texture (as text and icons are), which shows what aliasing the test would see.
    const struct Case {
        const char* what;
        int side;
        bool exact;
    } cases[] = {
        {"large picture", 248, false},
        {"small picture", 120, false},
        {"exact texture", 248, true},
    };
    for (const Case& c : cases) {
        engine::Image* image = checkerboard(c.side);
        Texture2D* texture = c.exact ? Texture2D::createWithImage(*image, engine::TextureFilter::Exact)
                                     : director()->getTextureCache()->addImage(image, c.what);
        ASSERT_NE(texture, nullptr);
        scene->removeAllChildren();
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        sprite->setPosition(480.3f, 320.7f);
        sprite->setScale(1.0f / 8.0f);
        scene->addChild(sprite);
        drawFrame();
        const int covered = c.side / 8 - 4;
        int farFromGrey = 0;
        const GreyPatch drawn = patch(480 - covered / 2, 320 - covered / 2, covered, covered);
        for (const int grey : drawn.grey) {
            farFromGrey += std::abs(grey - 128) > 24 ? 1 : 0;
        }
        if (c.exact) {
            EXPECT_GT(farFromGrey, covered * covered / 4) << c.what << ": without mipmaps the squares alias";
        } else {
            EXPECT_EQ(farFromGrey, 0) << c.what;
        }
    }
}

// Small pictures lie side by side on a page; zoomed far out, none takes on its neighbours' colour.
TEST_F(ZoomedDrawingTest, PicturesSharingAPageKeepTheirOwnColourZoomedOut) {
    const Color3B colours[] = {Color3B(0, 255, 0), Color3B(255, 0, 0), Color3B(0, 0, 255)};
    std::vector<Texture2D*> textures;
    for (const Color3B& colour : colours) {
        const auto file =
            testsupport::encodeImage(testsupport::ImageFileType::PNG, 96, 96,
                                     testsupport::solidRgba(96, 96, colour.r, colour.g, colour.b));
        engine::Image image;
        ASSERT_TRUE(image.initWithImageData(file.data(), file.size()));
        textures.push_back(director()->getTextureCache()->addImage(
            &image, std::to_string(colour.r) + "," + std::to_string(colour.g)));
    }
    // Scales at which the picture covers whole pixels, its edges included: the edges are where
    // a neighbour would show.
    for (const float scale : {1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 8.0f, 1.0f / 12.0f}) {
        scene->removeAllChildren();
        engine::Sprite* red = engine::Sprite::createWithTexture(textures[1]);
        red->setPosition(480.0f, 320.0f);
        red->setScale(scale);
        scene->addChild(red);
        drawFrame();
        const int half = static_cast<int>(std::lround(96.0f * scale / 2.0f));
        for (int y = 320 - half; y < 320 + half; ++y) {
            for (int x = 480 - half; x < 480 + half; ++x) {
                ASSERT_TRUE(testsupport::colourIs(pixelAt(x, y), colours[1], 6))
                    << "scale " << scale << " at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
