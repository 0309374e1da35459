#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "engine/math/Color.h"

namespace engine {
class GLView;
class Scene;
}  // namespace engine

namespace testsupport {

// A fresh director with a real 960 x 640 window titled "velnorzui Test" and a running empty
// scene for every test. The window tests run one test per process on an X display of the test's
// own (velnorzui-private-display), so this window is the only one on its display; X clients that
// look at it (xwininfo, import) still name it by its X window id, never by its title. Frames are
// stepped with a fixed elapsed time and read back from the framebuffer.
class RealWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    engine::Director* director() const { return engine::Director::getInstance(); }
    // Draws one frame and keeps what reached the window for `pixelAt`.
    void drawFrame();
    // The colour drawn at a pixel of the drawable (origin bottom-left) in the last frame; pixels
    // are window points unless the display is of high density.
    engine::Color3B pixelAt(int x, int y) const;
    // How many pixels inside the window rectangle [x0, x1) x [y0, y1) are not the given colour.
    int countPixelsUnlike(const engine::Color3B& colour, int x0, int y0, int x1, int y1,
                          int tolerance = 8) const;
    // This test's window as the X server knows it (for `xwininfo -id`, `import -window`).
    unsigned long xWindowId() const;
    // Returns once the X server has carried out every request of this process, the last frame's
    // image included, so that another X client sees that frame.
    void waitForXServer() const;

    engine::GLView* view = nullptr;
    engine::Scene* scene = nullptr;

    // The last frame's size in pixels.
    int frameWidth() const { return _frameWidth; }
    int frameHeight() const { return _frameHeight; }

  private:
    std::vector<unsigned char> _frame;
    int _frameWidth = 0;
    int _frameHeight = 0;
};

// True when every channel differs by no more than `tolerance`.
bool coloursNear(const engine::Color3B& a, const engine::Color3B& b, int tolerance);
// The same as an assertion that shows both colours when it fails.
::testing::AssertionResult colourIs(const engine::Color3B& actual, const engine::Color3B& expected,
                                    int tolerance = 3);

}  // namespace testsupport
