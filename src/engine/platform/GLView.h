#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Size.h"

namespace engine {

class DesktopInput;
class Renderer;

// The program's window with its GL 3.3 core context, or a headless stand-in with the same
// visible size that opens nothing and draws nothing (for tests and benchmarks). The window's
// input is turned into engine events by `DesktopInput` and dispatched through the director.
class GLView : public Ref {
  public:
    static constexpr int kDefaultWidth = 960;
    static constexpr int kDefaultHeight = 640;

    // Opens a 960 x 640 window titled `name` with frame zoom 1.0; null when no window or context
    // can be had.
    static GLView* create(const std::string& name);
    static GLView* createHeadless(const Size& visibleSize = Size(kDefaultWidth, kDefaultHeight));
    ~GLView() override;

    bool isHeadless() const;
    Size getVisibleSize() const { return _visibleSize; }
    Size getFrameSize() const { return _visibleSize; }
    float getFrameZoomFactor() const { return 1.0f; }
    const std::string& getTitle() const { return _title; }

    // Reads the window's pending input and dispatches it; a close request (window button,
    // SIGTERM, SIGINT) makes `windowShouldClose` true.
    void pollEvents();
    bool windowShouldClose() const { return _shouldClose; }
    void end() { _shouldClose = true; }

    // The renderer that draws into this view (a null renderer when headless).
    Renderer& getRenderer();
    void swapBuffers();

    DesktopInput& getInput() { return *_input; }

    // Reads back the framebuffer (RGBA8, rows from the top); empty when headless.
    std::vector<unsigned char> readPixels() const;

  private:
    GLView();
    struct Window;

    std::unique_ptr<Window> _window;
    std::unique_ptr<Renderer> _renderer;
    std::unique_ptr<DesktopInput> _input;
    Size _visibleSize;
    std::string _title;
    bool _shouldClose = false;
};

}  // namespace engine
