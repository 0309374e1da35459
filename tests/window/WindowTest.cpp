/*
 * Draws small scenes with OpenGL in a real window and checks the outcome in three ways: by pixels
 * read back, by the renderer's draw call and quad counters, and by what the X server reports or
 * shows. A test fills the scene with sprites, draws a frame and only then probes it, since both
 * pixels and counters describe the last frame drawn. Positions and pixel reads count rows from the
 * bottom, while images and screen grabs count from the top. Tests that rely on an external X
 * client skip themselves when it gives no output.
 */
#include <cstdint>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/platform/GLState.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/GLRenderer.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/RealWindow.h"
#include "support/TestImages.h"

namespace {

using engine::Color3B;
using engine::Sprite;
using engine::Texture2D;
using testsupport::colourIs;

const Color3B kBlack(0, 0, 0);
const Color3B kRed(255, 0, 0);
const Color3B kGreen(0, 255, 0);

Texture2D* solidTexture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto pixels = testsupport::solidRgba(width, height, r, g, b);
    return Texture2D::createWithPixels(pixels.data(), width, height);
}

class WindowTest : public testsupport::RealWindowTest {
  protected:
    // The position is the sprite's centre: a 40 x 20 texture at (100, 600) covers x 80 to 119 and
    // y 590 to 609. Tests derive their probe points from this.
    Sprite* spriteAt(Texture2D* texture, float x, float y) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(x, y);
        scene->addChild(sprite);
        return sprite;
    }
    // The cast is unchecked, so it holds only while the fixture's view draws with a GLRenderer.
    // The counters the tests read belong to that class.
    const engine::GLRenderer& renderer() const {
        return static_cast<engine::GLRenderer&>(view->getRenderer());
    }
};

// The output of an X client run on this test's display, empty when it fails or is missing.
std::string outputOf(const std::string& command) {
    // The deleter closes the pipe on each way out, and unique_ptr does not call it when popen
    // returned null. The command's error text is discarded, so a missing program leaves nothing in
    // the output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
    std::string output;
    char buffer[256];
    // fgets takes at most 255 characters at a time; a longer line arrives in pieces, which
    // appending joins again.
    while (pipe && std::fgets(buffer, sizeof(buffer), pipe.get()) != nullptr) {
        output += buffer;
    }
    return output;
}

TEST_F(WindowTest, TheWindowIs960By640AndTitledAsAsked) {
    EXPECT_FALSE(view->isHeadless());
    EXPECT_TRUE(engine::hasGLContext());
    EXPECT_EQ(view->getVisibleSize(), engine::Size(960, 640));
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // An assertion rather than an expectation, because the SDL calls below need a window.
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "velnorzui Test");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 640);

    // What the X server itself says of this window.
    drawFrame();
    // xwininfo asks over a connection of its own, so the server must first have handled what this
    // program sent, or the answer could describe an earlier state.
    waitForXServer();
    const std::string geometry = outputOf("xwininfo -id " + std::to_string(xWindowId()));
    // The checks made through SDL above have already run and still count; only the server's view
    // is skipped.
    if (geometry.empty()) {
        GTEST_SKIP() << "xwininfo is not available";
    }
    EXPECT_NE(geometry.find("\"velnorzui Test\""), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Width: 960"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 640"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Map State: IsViewable"), std::string::npos) << geometry;
}

// Window tests running at the same time never meet: each has an X display of its own.
TEST_F(WindowTest, TheWindowIsAloneOnItsDisplay) {
    drawFrame();
    waitForXServer();
    const std::string tree = outputOf("xwininfo -root -children");
    if (tree.empty()) {
        GTEST_SKIP() << "xwininfo is not available";
    }
    char ownId[32];
    // The id is written as xwininfo prints it, in lower-case hex without padding. The trailing
    // space stops it from matching the start of a longer id, as 0x20000 would match 0x200001.
    std::snprintf(ownId, sizeof(ownId), "0x%lx ", xWindowId());
    // The colon directly after "child" matches the singular form only, so "11 children:" does not
    // pass.
    EXPECT_NE(tree.find("1 child:"), std::string::npos) << tree;
    EXPECT_NE(tree.find(ownId), std::string::npos) << "looked for " << ownId << " in\n" << tree;
}

TEST_F(WindowTest, TheFrameIsClearedToTheChosenColour) {
    // The float divisor matters: 128 / 255 in integers would be 0. The channel should read back as
    // 128, and the tolerance of 1 allows for rounding.
    engine::glClearColor(1.0f, 128 / 255.0f, 0.0f, 1.0f);
    drawFrame();
    for (const auto& point :
         {std::pair{0, 0}, std::pair{959, 639}, std::pair{480, 320}, std::pair{10, 630}}) {
        EXPECT_TRUE(colourIs(pixelAt(point.first, point.second), Color3B(255, 128, 0), 1))
            << "at " << point.first << ", " << point.second;
    }
    // A second colour shows that a later frame takes the new value instead of keeping the first.
    engine::glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    drawFrame();
    EXPECT_TRUE(colourIs(pixelAt(480, 320), Color3B(0, 0, 255), 1));
}

TEST_F(WindowTest, ASpriteCoversExactlyItsRectangle) {
    spriteAt(solidTexture(40, 20, 255, 0, 0), 100, 600);  // near the top-left corner
    drawFrame();
    // The upper bounds are exclusive, so this looks at x 81 to 118 and y 591 to 608.
    EXPECT_EQ(countPixelsUnlike(kRed, 81, 591, 119, 609), 0) << "inside, one pixel in from each edge";
    // The outside probes stand one pixel clear of the edge: 78 leaves 79 free before the sprite's
    // first column at 80, and 121 leaves 120 free after its last at 119.
    EXPECT_TRUE(colourIs(pixelAt(78, 600), kBlack));
    EXPECT_TRUE(colourIs(pixelAt(121, 600), kBlack));
    EXPECT_TRUE(colourIs(pixelAt(100, 588), kBlack));
    EXPECT_TRUE(colourIs(pixelAt(100, 611), kBlack));
    // 640 - 600 = 40 is where the sprite's centre would land if the frame were upside down.
    EXPECT_TRUE(colourIs(pixelAt(100, 40), kBlack)) << "not mirrored to the bottom";
}

TEST_F(WindowTest, TheImagesTopRowIsDrawnAtTheTop) {
    // Top half red, bottom half green, from a real PNG file.
    auto rgba = testsupport::solidRgba(8, 8, 0, 255, 0);
    // The image has 8 x 8 x 4 = 256 bytes, and the first 128 are its upper four rows. Each step of
    // four visits one texel; blue and alpha stay as they were.
    for (std::size_t i = 0; i < rgba.size() / 2; i += 4) {
        rgba[i] = 255;
        rgba[i + 1] = 0;
    }
    const auto png = testsupport::encodeImage(testsupport::ImageFileType::PNG, 8, 8, rgba);
    engine::Image image;
    ASSERT_TRUE(image.initWithImageData(png.data(), png.size()));
    Sprite* sprite = spriteAt(Texture2D::createWithImage(image), 300, 300);
    // Ten times 8 texels gives 80 pixels, from y 260 to 339, with the colours meeting at 300.
    // Probes at 330 and 270 lie far enough from the seam for filtering not to mix the two.
    sprite->setScale(10.0f);
    drawFrame();
    EXPECT_TRUE(colourIs(pixelAt(300, 330), kRed));
    EXPECT_TRUE(colourIs(pixelAt(300, 270), kGreen));
}

TEST_F(WindowTest, ColourAndOpacityTintTheSprite) {
    // White textures make the tint readable directly, since white multiplied by a colour is that
    // colour.
    Sprite* tinted = spriteAt(solidTexture(20, 20, 255, 255, 255), 200, 200);
    tinted->setColor(Color3B(0, 0, 255));
    Sprite* faded = spriteAt(solidTexture(20, 20, 255, 255, 255), 300, 200);
    faded->setOpacity(128);
    Sprite* hidden = spriteAt(solidTexture(20, 20, 255, 255, 255), 400, 200);
    hidden->setOpacity(0);
    drawFrame();
    EXPECT_TRUE(colourIs(pixelAt(200, 200), Color3B(0, 0, 255)));
    EXPECT_TRUE(colourIs(pixelAt(300, 200), Color3B(128, 128, 128), 2)) << "half over black";
    EXPECT_TRUE(colourIs(pixelAt(400, 200), kBlack));
}

TEST_F(WindowTest, SmallTexturesShareADrawCallAndEachShowsItsOwnPixels) {
    Texture2D* red = solidTexture(4, 4, 255, 0, 0);
    for (int i = 0; i < 5; ++i) {
        spriteAt(red, 10.0f + 10.0f * static_cast<float>(i), 10);
    }
    drawFrame();
    EXPECT_EQ(renderer().getDrawCallCount(), 1u);
    EXPECT_EQ(renderer().getQuadCount(), 5u);

    // The green sprite sits between red ones in drawing order, so it would split the batch if its
    // texture could not be drawn together with theirs.
    spriteAt(solidTexture(4, 4, 0, 255, 0), 100, 10);
    spriteAt(red, 110, 10);
    drawFrame();
    EXPECT_EQ(renderer().getDrawCallCount(), 1u) << "red x5, green, red";
    EXPECT_TRUE(colourIs(pixelAt(100, 10), kGreen));
    EXPECT_TRUE(colourIs(pixelAt(110, 10), kRed));

    // Small textures share an atlas page and so one draw call; each quad still shows its own
    // texture. A large picture is a texture of its own and a draw call of its own.
    for (int i = 0; i < 24; ++i) {
        // The levels run from 10 to 240 in steps of 10, so each texture has its own colour and the
        // value fits in a byte.
        const auto level = static_cast<std::uint8_t>(10 * (i + 1));
        spriteAt(solidTexture(4, 4, level, 0, level), 200.0f + 10.0f * static_cast<float>(i), 50);
    }
    // Added last, the wide picture follows the whole run of small ones and leaves it unbroken: one
    // call for them and one for it. At 1100 pixels it reaches past both sides of the window.
    spriteAt(solidTexture(1100, 8, 0, 0, 255), 480, 200);
    drawFrame();
    EXPECT_EQ(renderer().getDrawCallCount(), 2u);
    for (int i = 0; i < 24; ++i) {
        const auto level = static_cast<std::uint8_t>(10 * (i + 1));
        EXPECT_TRUE(colourIs(pixelAt(200 + 10 * i, 50), Color3B(level, 0, level))) << "texture " << i;
    }
    EXPECT_TRUE(colourIs(pixelAt(480, 200), Color3B(0, 0, 255)));
}

TEST_F(WindowTest, ManyQuadsBeyondTheFirstBufferAllDraw) {
    Texture2D* red = solidTexture(2, 2, 255, 0, 0);
    // 3000 sprites in a 60 x 50 grid: more than the renderer's first buffer holds.
    for (int i = 0; i < 3000; ++i) {
        // Centres lie two pixels apart, so the 2 x 2 sprites tile without gaps: number 61 is in
        // column 1, row 1, centred at (3, 3). The grid fills 120 x 100 pixels, and a lost quad
        // would leave a hole that the count below finds.
        spriteAt(red, 1.0f + 2.0f * static_cast<float>(i % 60), 1.0f + 2.0f * static_cast<float>(i / 60));
    }
    drawFrame();
    EXPECT_EQ(renderer().getQuadCount(), 3000u);
    EXPECT_EQ(renderer().getDrawCallCount(), 1u);
    EXPECT_EQ(countPixelsUnlike(kRed, 0, 0, 120, 100), 0);
}

// Grabs a window's contents from the X server with ImageMagick's import: what a person sees,
// after the frame went through the window's buffers. RGB8, rows from the top; empty on failure.
std::vector<std::uint8_t> grabWindowFromScreen(unsigned long windowId, const std::string& path) {
    // The rgb: prefix asks for bare samples without a header, which lets the caller compute
    // offsets directly. The path stands in single quotes for the shell and must contain none.
    const std::string command =
        "import -window " + std::to_string(windowId) + " -depth 8 'rgb:" + path + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream stream(path, std::ios::binary);
    // Stream buffer iterators take each byte as it is, whitespace included; a file that cannot be
    // opened gives an empty result.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream),
                                     std::istreambuf_iterator<char>());
}

TEST_F(WindowTest, WhatReachesTheScreenIsTheDrawnFrame) {
    engine::glClearColor(1.0f, 128 / 255.0f, 0.0f, 1.0f);
    spriteAt(solidTexture(40, 40, 0, 0, 255), 100, 540);  // 100 below the top edge
    const Color3B kOrange(255, 128, 0);
    const Color3B kBlue(0, 0, 255);
    struct Probe {
        int x;
        int yFromTop;
        Color3B expected;
        int tolerance;
    };
    // The third probe is the mirror of the second, so a grab that was upside down would show blue
    // there and fail.
    const Probe probes[] = {{480, 320, kOrange, 1}, {100, 100, kBlue, 3}, {100, 540, kOrange, 1}};

    testsupport::TemporaryDirectory directory;
    std::vector<std::uint8_t> screen;
    auto onScreen = [&screen](const Probe& probe) {
        // Three bytes per pixel and 960 pixels per row: the probe at (100, 100) starts at (100 *
        // 960 + 100) * 3 = 288300.
        const std::size_t index =
            (static_cast<std::size_t>(probe.yFromTop) * 960 + static_cast<std::size_t>(probe.x)) * 3;
        return Color3B(screen[index], screen[index + 1], screen[index + 2]);
    };
    auto everyProbeMatches = [&] {
        for (const Probe& probe : probes) {
            if (!testsupport::coloursNear(onScreen(probe), probe.expected, probe.tolerance)) {
                return false;
            }
        }
        return true;
    };
    // Once the X server has carried out the frame's requests the first grab shows it; the further
    // attempts are a fail-safe for a slow server, and running out of them fails the test.
    constexpr int kAttempts = 20;
    int attempt = 0;
    for (; attempt < kAttempts; ++attempt) {
        // Two equal frames leave the same picture in both buffers where the window alternates
        // between two.
        drawFrame();
        drawFrame();
        waitForXServer();
        screen = grabWindowFromScreen(xWindowId(), directory.path() + "/grab.rgb");
        if (screen.empty()) {
            GTEST_SKIP() << "ImageMagick's import is not available";
        }
        // This must come before any probe, because onScreen indexes the bytes without checking
        // their number.
        ASSERT_EQ(screen.size(), 960u * 640u * 3u);
        if (everyProbeMatches()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After a match, attempt is the index of the successful grab, so 0 means one grab. When the
    // loop runs out it is already 20, and the minimum keeps the count from becoming 21.
    RecordProperty("grabs", std::min(attempt + 1, kAttempts));
    // The probes are checked again on the last grab, so a failure names the point and colour that
    // differ.
    for (const Probe& probe : probes) {
        EXPECT_TRUE(colourIs(onScreen(probe), probe.expected, probe.tolerance))
            << "at " << probe.x << ", " << probe.yFromTop << " from the top, after " << attempt << " grabs";
    }
}

TEST_F(WindowTest, ClosingTheWindowAsksTheProgramToEnd) {
    drawFrame();
    EXPECT_FALSE(view->windowShouldClose());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The event only waits in SDL's queue; the view learns of it when pollEvents runs.
    SDL_PushEvent(&quit);
    view->pollEvents();
    EXPECT_TRUE(view->windowShouldClose());
}

}  // namespace
