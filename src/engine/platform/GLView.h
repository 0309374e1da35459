#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Size.h"

namespace engine {

class DesktopInput;
class Renderer;

// The surface the director draws into and reads input from: the program's window with its GL 3.3
// core context (`create`, the desktop platform), or a headless stand-in with the same visible
// size that opens nothing and draws nothing (`createHeadless`, for tests, benchmarks and tools).
// Each is a class of its own behind this interface. The window's input is turned into engine
// events by `DesktopInput` and dispatched through the director. Sizes are in points, except the
// drawable size, which is in the pixels the frames are drawn in (more than the points on a
// high-density display).
//
// The window can be resized, maximised and made full screen. A new size takes effect while the
// view reads its input (`pollEvents`, at the start of a frame), so the frame that follows is laid
// out and drawn at the new size: the director tells the scenes of its stack first.
class GLView : public Ref {
  public:
    static constexpr int kDefaultWidth = 960;
    static constexpr int kDefaultHeight = 640;
    // The smallest window the user can make.
    static constexpr int kMinimumWidth = 320;
    static constexpr int kMinimumHeight = 200;

    // Opens a resizable 960 x 640 window titled `name` with frame zoom 1.0; null when no window or
    // context can be had.
    static GLView* create(const std::string& name);
    static GLView* createHeadless(const Size& visibleSize = Size(kDefaultWidth, kDefaultHeight));
    ~GLView() override;

    virtual bool isHeadless() const = 0;
    Size getVisibleSize() const { return _visibleSize; }
    Size getDrawableSize() const { return _drawableSize; }
    // Asks for a window of this many points. A window takes the size when the window system has
    // granted it (seen by a later `pollEvents`); a headless view takes it at once.
    virtual void setFrameSize(float width, float height) = 0;
    // Full screen on the window's display, or back to the window it was.
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual bool isFullscreen() const = 0;
    void toggleFullscreen() { setFullscreen(!isFullscreen()); }
    const std::string& getTitle() const { return _title; }

    // Reads the window's pending input and dispatches it; a close request (window button,
    // SIGTERM, SIGINT) makes `windowShouldClose` true.
    virtual void pollEvents() = 0;
    // Waits until an event is waiting to be read, `seconds` have passed (negative: no limit) or
    // `wakeUp` was called; true when an event (or a wake-up) is waiting. Nothing is read.
    virtual bool waitForEvents(double seconds) = 0;
    // Any thread: ends a `waitForEvents` now or makes the next one return at once.
    virtual void wakeUp() = 0;
    // False while the window is hidden or minimised: nothing is drawn then.
    bool isShown() const { return _shown; }
    bool windowShouldClose() const { return _shouldClose; }
    void end() { _shouldClose = true; }

    // The renderer that draws into this view (one that draws nothing when headless).
    virtual Renderer& getRenderer() = 0;
    virtual void swapBuffers() = 0;

    DesktopInput& getInput() { return *_input; }

    // Reads back the last drawn frame (RGBA8, rows from the top); empty when headless.
    virtual std::vector<unsigned char> readPixels() const = 0;

    // The colour frames are cleared to (see GLState's glClearColor, which calls this).
    virtual void applyClearColor(const Color4F& color) = 0;
    // Shows or hides the system pointer over the window (see Cursor's ShowCursor).
    virtual void showSystemCursor(bool visible) = 0;

    // The desktop's clipboard text (UTF-8); a headless view keeps a clipboard of its own.
    virtual void setClipboardText(const std::string& text) { _clipboard = text; }
    virtual std::string getClipboardText() const { return _clipboard; }

  protected:
    GLView(const Size& visibleSize, std::string title);
    void requestClose() { _shouldClose = true; }
    // The window was hidden or minimised (false), or shown or exposed again (true, drawn anew).
    void setShown(bool shown);
    // The window now has this size in points and its drawable this size in pixels. A change of
    // the visible size reaches the input and, through the director, the scenes; sizes without
    // area (a window being minimised) are ignored. True when anything changed.
    bool frameSizeChanged(const Size& points, const Size& pixels);

  private:
    Size _visibleSize;
    Size _drawableSize;
    std::string _title;
    std::unique_ptr<DesktopInput> _input;
    bool _shouldClose = false;
    std::string _clipboard;
    bool _shown = true;
};

}  // namespace engine
