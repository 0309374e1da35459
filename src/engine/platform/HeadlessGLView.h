#pragma once

#include <condition_variable>
#include <mutex>

#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"

namespace engine {

// A view without a window: it has a visible size, takes injected input through `getInput`, and
// its renderer draws nothing. Frames run exactly as with a window, so layout, culling and input
// behave the same; nothing is ever read back. A new frame size or full screen (the size given
// to `setFullscreenSize`) takes effect at once, as a window's would at its next `pollEvents`.
// Having no events to wait for, it waits at most one frame interval (or until woken), so that a
// loop driven through it still steps its frames.
class HeadlessGLView final : public GLView {
  public:
    explicit HeadlessGLView(const Size& visibleSize);

    bool isHeadless() const override { return true; }
    void pollEvents() override {}
    bool waitForEvents(double seconds) override;
    void wakeUp() override;
    Renderer& getRenderer() override { return _renderer; }
    void swapBuffers() override {}
    std::vector<unsigned char> readPixels() const override { return {}; }
    void applyClearColor(const Color4F& /*color*/) override {}
    void showSystemCursor(bool /*visible*/) override {}
    void setFrameSize(float width, float height) override;
    void setFullscreen(bool fullscreen) override;
    bool isFullscreen() const override { return _fullscreen; }
    // The size of the display that full screen fills.
    void setFullscreenSize(const Size& size) { _fullscreenSize = size; }

  private:
    class NullRenderer : public Renderer {
      public:
        void beginFrame() override {}
        void drawQuad(const Texture2D* /*texture*/, const Quad& /*quad*/) override {}
        void endFrame() override {}
    };

    NullRenderer _renderer;
    std::mutex _wakeMutex;
    std::condition_variable _wake;
    bool _woken = false;
    bool _fullscreen = false;
    Size _fullscreenSize{1920.0f, 1080.0f};
    Size _windowedSize;
};

}  // namespace engine
