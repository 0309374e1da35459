#pragma once

#include <cstdint>
#include <memory>

#include "engine/platform/GLView.h"

struct SDL_Window;

namespace engine {

class GLRenderer;

// The desktop window: an SDL window with a GL 3.3 core context that stays current on the main
// thread for the view's life, and the GL renderer that draws into it. SDL's events become engine
// input through the view's `DesktopInput`. Made by `GLView::create`.
//
// The window is resizable and asks for a high-density drawable: frames are drawn in the
// drawable's pixels while input and layout stay in window points. Full screen takes the desktop's
// own size, with no change of display mode.
class SdlGLView final : public GLView {
  public:
    // Null (with a line on stderr) when SDL has no video or no 3.3 context can be had.
    static SdlGLView* open(const std::string& title);
    ~SdlGLView() override;

    bool isHeadless() const override { return false; }
    void pollEvents() override;
    bool waitForEvents(double seconds) override;
    void wakeUp() override;
    Renderer& getRenderer() override;
    void swapBuffers() override;
    std::vector<unsigned char> readPixels() const override;
    void applyClearColor(const Color4F& color) override;
    void showSystemCursor(bool visible) override;
    void setFrameSize(float width, float height) override;
    void setFullscreen(bool fullscreen) override;
    bool isFullscreen() const override;
    void setClipboardText(const std::string& text) override;
    std::string getClipboardText() const override;

  private:
    SdlGLView(const std::string& title, SDL_Window* window, void* context);
    // Takes the window's size in points and its drawable's in pixels as SDL reports them now.
    void readWindowSize();

    SDL_Window* _window;
    void* _context;
    std::unique_ptr<GLRenderer> _renderer;
    // The event other threads push to wake a loop waiting for events; it carries nothing.
    std::uint32_t _wakeUpEvent;
};

}  // namespace engine
