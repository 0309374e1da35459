/*
 * Opens a window with a running scene for each test, draws frames on request and answers questions
 * about the pixels that were drawn. drawFrame copies the framebuffer and its size into members;
 * pixelAt and countPixelsUnlike read that copy, so they show the last drawn frame and not later
 * changes to the scene. The X11 functions instead ask SDL for the window of the current GL
 * context. Colour comparisons share coloursNear, which colourIs wraps with a readable failure
 * message.
 */
#include "support/RealWindow.h"

#include <cstdlib>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/platform/GLState.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"

namespace testsupport {

void RealWindowTest::SetUp() {
    engine::Director::destroyInstance();
    view = engine::GLView::create("velnorzui Test");
    // A failed ASSERT returns from SetUp, so the director is not given a null view.
    ASSERT_NE(view, nullptr) << "no window: the window tests run on a display of their own, started by "
                                "velnorzui-private-display";
    director()->setOpenGLView(view);
    engine::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    scene = engine::Scene::create();
    director()->runWithScene(scene);
}

void RealWindowTest::TearDown() {
    engine::AutoreleasePool::getInstance()->clear();
    engine::Director::destroyInstance();
    // The director was the one running these, so the pointers are cleared along with it.
    view = nullptr;
    scene = nullptr;
}

void RealWindowTest::drawFrame() {
    director()->mainLoop(1.0f / 60.0f);
    _frame = view->readPixels();
    // The size is stored with the pixels because pixelAt needs the width and height that belong to
    // this copy.
    _frameWidth = static_cast<int>(view->getDrawableSize().width);
    _frameHeight = static_cast<int>(view->getDrawableSize().height);
}

engine::Color3B RealWindowTest::pixelAt(int x, int y) const {
    const int width = _frameWidth;
    const int height = _frameHeight;
    // Before the first drawFrame both sizes are 0, so every coordinate ends here: the test is
    // marked as failed and a default colour is returned.
    if (x < 0 || y < 0 || x >= width || y >= height ||
        _frame.size() < static_cast<std::size_t>(width * height * 4)) {
        ADD_FAILURE() << "no pixel at (" << x << ", " << y << ")";
        return {};
    }
    // The rows are stored from the top down while y counts from the bottom. In a 960 x 640 frame,
    // pixel (2, 638) lies in row 640 - 1 - 638 = 1, and its bytes start at (1 * 960 + 2) * 4 =
    // 3848. The fourth byte of each pixel is skipped.
    const std::size_t row = static_cast<std::size_t>(height - 1 - y);
    const std::size_t index = (row * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {_frame[index], _frame[index + 1], _frame[index + 2]};
}

int RealWindowTest::countPixelsUnlike(const engine::Color3B& colour, int x0, int y0, int x1, int y1,
                                      int tolerance) const {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // A rectangle that reaches outside the frame adds a test failure for each pixel out
            // there. An empty rectangle gives 0.
            if (!coloursNear(pixelAt(x, y), colour, tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

namespace {

// The X11 side of the current GL context's window: this test's window.
bool x11InfoOfTheWindow(SDL_SysWMinfo& info) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    // SDL requires the version to be filled in before SDL_GetWindowWMInfo, which uses it to check
    // the layout of the struct.
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

unsigned long RealWindowTest::xWindowId() const {
    SDL_SysWMinfo info;
    if (!x11InfoOfTheWindow(info)) {
        ADD_FAILURE() << "the window is not an X11 window: " << SDL_GetError();
        return 0;
    }
    return info.info.x11.window;
}

void RealWindowTest::waitForXServer() const {
    SDL_SysWMinfo info;
    if (!x11InfoOfTheWindow(info)) {
        ADD_FAILURE() << "the window is not an X11 window: " << SDL_GetError();
        return;
    }
    // False keeps the events already queued for this client; True would discard them.
    XSync(info.info.x11.display, False);
}

bool coloursNear(const engine::Color3B& a, const engine::Color3B& b, int tolerance) {
    // The limit is inclusive and applies to each channel alone: 250 against 253 is near at
    // tolerance 3 but not at 2.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace testsupport

namespace testsupport {

::testing::AssertionResult colourIs(const engine::Color3B& actual, const engine::Color3B& expected,
                                    int tolerance) {
    if (coloursNear(actual, expected, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "drawn (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << "), expected ("
           << int(expected.r) << ", " << int(expected.g) << ", " << int(expected.b) << ") within "
           << tolerance;
}

}  // namespace testsupport
