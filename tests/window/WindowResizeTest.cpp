// The program's window resized by another X client, as a window manager or a person would: the
// very next frame is drawn at the new size, with the toolbar along the new top and right edges and
// the canvas point that was at the centre still there.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/platform/GLView.h"
#include "engine/renderer/GLRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "support/RealWindow.h"
#include "support/ScreenResources.h"
#include "support/TestImages.h"
#include "support/WindowManager.h"

namespace {

using engine::Color3B;
using testsupport::colourIs;

const Color3B kBackground(30, 60, 90);
const Color3B kRed(255, 0, 0);

// The bar's colour (60, 63, 65) at alpha 210 over the background.
Color3B barOverBackground() {
    auto blend = [](int over, int under) {
        return static_cast<std::uint8_t>((over * 210 + under * 45 + 127) / 255);
    };
    return {blend(60, kBackground.r), blend(63, kBackground.g), blend(65, kBackground.b)};
}

// A red 100 x 100 picture at the canvas point (480, 320), the centre of the 960 x 640 window, on
// a screen with the real toolbar images.
class WindowResizeTest : public testsupport::RealWindowTest {
  protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        resources.emplace();
        std::filesystem::copy(std::filesystem::path(VELNORZUI_TEST_RESOURCES) / "toolbar",
                              std::filesystem::path(resources->root()) / "toolbar",
                              std::filesystem::copy_options::recursive);
        resources->writeDataImage("images/red.png", 100, 100, 255, 0, 0);
        screen = velnorzui::buildScreen(R"({
            "background_color": {"r": 30, "g": 60, "b": 90},
            "widgets": [{"widget": "image", "x": 480, "y": 320,
                         "images": [{"target_scale": 1, "image_path": "images/red.png"}]}]})",
                                        false);
        ASSERT_NE(screen, nullptr);
        // The cursor sprite follows the pointer, which a window manager's moves leave anywhere
        // over the window.
        if (screen->cursorSprite != nullptr) {
            screen->cursorSprite->setVisible(false);
        }
        director()->pushScene(screen);
        drawFrame();
        drawFrame();
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        resources.reset();
    }

    // Resizes the window from another X client and returns once its resize has reached this
    // process's X queue: the next `pollEvents` sees it.
    void resizeWithXdotool(int width, int height) {
        const std::string command = "xdotool windowsize " + std::to_string(xWindowId()) + " " +
                                    std::to_string(width) + " " + std::to_string(height);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        waitForXServer();
    }

    // The last frame has this size and the layout made for it: the picture at the centre, the
    // bar along the top edge to the right edge with the menu button there.
    void expectLayoutFor(int width, int height) {
        ASSERT_EQ(view->getVisibleSize(),
                  engine::Size(static_cast<float>(width), static_cast<float>(height)));
        int drawableWidth = 0;
        int drawableHeight = 0;
        SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &drawableWidth, &drawableHeight);
        ASSERT_EQ(frameWidth(), drawableWidth);
        ASSERT_EQ(frameHeight(), drawableHeight);
        ASSERT_EQ(frameWidth(), width) << "an X display has one pixel per point";

        // The picture stays at the centre, at its size.
        const int cx = width / 2;
        const int cy = height / 2;
        EXPECT_TRUE(colourIs(pixelAt(cx, cy), kRed));
        EXPECT_EQ(countPixelsUnlike(kRed, cx - 45, cy - 45, cx + 45, cy + 45), 0);
        EXPECT_TRUE(colourIs(pixelAt(cx - 56, cy), kBackground));
        EXPECT_TRUE(colourIs(pixelAt(cx + 56, cy), kBackground));
        EXPECT_TRUE(colourIs(pixelAt(cx, cy + 56), kBackground));
        EXPECT_TRUE(colourIs(pixelAt(cx, cy - 56), kBackground));

        // The bar runs along the new top edge to the new right edge, and no lower.
        const Color3B bar = barOverBackground();
        EXPECT_TRUE(colourIs(pixelAt(width - 2, height - 4), bar));
        EXPECT_TRUE(colourIs(pixelAt(width / 2, height - 60), bar));
        EXPECT_TRUE(colourIs(pixelAt(width - 2, height - 68), kBackground));
        // The menu button is drawn at the new right edge, the back button where it always is.
        EXPECT_GT(countPixelsUnlike(bar, width - 84, height - 52, width - 44, height - 12), 100);
        EXPECT_GT(countPixelsUnlike(bar, 44, height - 52, 84, height - 12), 100);
        // The closed panel stays out of sight beyond the right edge.
        EXPECT_TRUE(colourIs(pixelAt(width - 2, height / 2 + 60), kBackground));
        if (width >= 1200) {
            EXPECT_EQ(countPixelsUnlike(bar, 876, height - 52, 916, height - 12), 0)
                << "nothing left where the menu button was";
        }
    }

    std::optional<testsupport::ScreenResources> resources;
    velnorzui::Navigate2D* screen = nullptr;
};

TEST_F(WindowResizeTest, TheFrameAfterAResizeShowsTheNewLayout) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xdotool is not available";
    }
    ASSERT_TRUE(colourIs(pixelAt(480, 320), kRed));
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"full HD", 1920, 1080}, {"a little larger", 1200, 800},  {"smaller", 640, 480},
        {"tall", 500, 1000},     {"back to the start", 960, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resizeWithXdotool(c.width, c.height);
        drawFrame();  // one frame, no more
        expectLayoutFor(c.width, c.height);
    }
}

TEST_F(WindowResizeTest, ReadingBackBetweenAResizeAndTheNextFrameGivesNoPicture) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xdotool is not available";
    }
    ASSERT_EQ(view->readPixels().size(), 960u * 640u * 4u);
    resizeWithXdotool(1200, 800);
    view->pollEvents();
    ASSERT_EQ(view->getVisibleSize(), engine::Size(1200, 800));
    EXPECT_TRUE(view->readPixels().empty()) << "the frame read before has the old size";
    drawFrame();
    EXPECT_EQ(view->readPixels().size(), 1200u * 800u * 4u);
}

TEST_F(WindowResizeTest, F11TogglesFullScreen) {
    EXPECT_FALSE(view->isFullscreen());
    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.keysym.sym = SDLK_F11;
    press.key.keysym.scancode = SDL_SCANCODE_F11;
    SDL_PushEvent(&press);
    drawFrame();
    EXPECT_TRUE(view->isFullscreen());
    // A held key repeats; the repeats do not toggle it back and forth.
    press.key.repeat = 1;
    SDL_PushEvent(&press);
    drawFrame();
    EXPECT_TRUE(view->isFullscreen());
    press.key.repeat = 0;
    SDL_PushEvent(&press);
    drawFrame();
    EXPECT_FALSE(view->isFullscreen());
}

// What a window manager does at the user's request: full screen (F11, a real key press) and
// maximise, and back. The window manager resizes the window; the frame after it has done so shows
// the layout for the new size.
TEST_F(WindowResizeTest, FullScreenAndMaximisedUnderAWindowManagerShowTheNewLayout) {
    testsupport::WindowManager manager;
    std::string why;
    if (!manager.start(xWindowId(), why)) {
        GTEST_SKIP() << why;
    }
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // The key press is sent to the window itself, as xdotool does with --window: it is in the
    // program's queue once the X server has been waited for, whatever has the keyboard focus.
    // Frames are drawn until the program has seen it (a bound, not a wait).
    const std::string pressF11 = "xdotool key --window " + std::to_string(xWindowId()) + " F11";
    auto f11 = [this, &pressF11] {
        const bool before = view->isFullscreen();
        ASSERT_EQ(std::system(pressF11.c_str()), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (view->isFullscreen() == before && std::chrono::steady_clock::now() < deadline) {
            waitForXServer();
            drawFrame();
        }
        ASSERT_NE(view->isFullscreen(), before) << "F11 never arrived";
    };
    struct Step {
        const char* name;
        std::function<void()> request;
        std::function<bool(int, int)> done;
    };
    const Step steps[] = {
        {"F11: full screen", f11, [](int width, int height) { return width == 1280 && height == 1024; }},
        {"F11: back to the window", f11, [](int width, int height) { return width == 960 && height == 640; }},
        {"maximised", [window] { SDL_MaximizeWindow(window); },
         [](int width, int height) { return width > 1200 && height > 800; }},
        {"restored", [window] { SDL_RestoreWindow(window); },
         [](int width, int height) { return width == 960 && height == 640; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.request();
        int width = 0;
        int height = 0;
        ASSERT_TRUE(manager.awaitSize(step.done, width, height))
            << "the window stayed " << width << "x" << height;
        waitForXServer();
        drawFrame();  // the frame after the window manager's resize
        expectLayoutFor(width, height);
        EXPECT_EQ(view->isFullscreen(), std::string(step.name) == "F11: full screen");
    }
}

// On a high-density display the drawable has more pixels than the window has points: drawing
// fills the whole drawable and a point covers several pixels, so nothing is drawn at half
// resolution in a corner. An X display has one pixel per point, so the renderer is given such a
// drawable directly: 480 x 320 points on the window's 960 x 640 pixels.
class DenseDrawableTest : public testsupport::RealWindowTest {};

TEST_F(DenseDrawableTest, APointCoversTwoPixelsAcrossTheWholeDrawable) {
    auto& renderer = static_cast<engine::GLRenderer&>(view->getRenderer());
    renderer.setSurfaceSize(engine::Size(480, 320), 960, 640);
    const auto pixels = testsupport::solidRgba(20, 20, 255, 0, 0);
    engine::Sprite* near =
        engine::Sprite::createWithTexture(engine::Texture2D::createWithPixels(pixels.data(), 20, 20));
    near->setPosition(100, 100);  // points: covers 90..110
    scene->addChild(near);
    engine::Sprite* far =
        engine::Sprite::createWithTexture(engine::Texture2D::createWithPixels(pixels.data(), 20, 20));
    far->setPosition(470, 310);  // the top-right corner of the points
    scene->addChild(far);
    drawFrame();
    EXPECT_EQ(countPixelsUnlike(kRed, 182, 182, 218, 218), 0) << "pixels 180..220";
    EXPECT_TRUE(colourIs(pixelAt(176, 200), engine::Color3B(0, 0, 0)));
    EXPECT_TRUE(colourIs(pixelAt(224, 200), engine::Color3B(0, 0, 0)));
    EXPECT_EQ(countPixelsUnlike(kRed, 922, 602, 958, 638), 0) << "the drawable's own top-right corner";
}

}  // namespace
