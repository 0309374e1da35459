/*
 * Stands in for a window by applying size changes at once and by turning a wait for events into a
 * bounded sleep that `wakeUp` can cut short from another thread.
 */
#include "engine/platform/HeadlessGLView.h"

#include <algorithm>
#include <chrono>

#include "engine/base/Director.h"

namespace engine {

HeadlessGLView::HeadlessGLView(const Size& visibleSize)
    : GLView(visibleSize, "headless"), _windowedSize(visibleSize) {}

GLView* GLView::createHeadless(const Size& visibleSize) {
    auto* view = new HeadlessGLView(visibleSize);
    view->autorelease();
    return view;
}

bool HeadlessGLView::waitForEvents(double seconds) {
    const double interval = Director::getInstance()->getAnimationInterval();
    // With an interval of 0.02, a wait of 5 or of -1 becomes 0.02, while 0.005 stays.
    const double limit = seconds < 0.0 ? interval : std::min(seconds, interval);
    std::unique_lock<std::mutex> lock(_wakeMutex);
    _wake.wait_for(lock, std::chrono::duration<double>(std::max(limit, 0.0)), [this] { return _woken; });
    // The flag lets a wake-up sent before the wait end it at once; clearing it here means several
    // earlier wake-ups end just one wait.
    _woken = false;
    return true;
}

void HeadlessGLView::wakeUp() {
    {
        std::lock_guard<std::mutex> lock(_wakeMutex);
        _woken = true;
    }
    _wake.notify_all();
}

void HeadlessGLView::setFrameSize(float width, float height) {
    if (_fullscreen) {
        // Only remembered while full screen: 800 x 600 asked for here becomes the visible size on
        // leaving it.
        _windowedSize = Size(width, height);
        return;
    }
    frameSizeChanged(Size(width, height), Size(width, height));
}

void HeadlessGLView::setFullscreen(bool fullscreen) {
    if (fullscreen == _fullscreen) {
        return;
    }
    _fullscreen = fullscreen;
    if (fullscreen) {
        // Must be saved before the next call overwrites the visible size.
        _windowedSize = getVisibleSize();
        frameSizeChanged(_fullscreenSize, _fullscreenSize);
    } else {
        frameSizeChanged(_windowedSize, _windowedSize);
    }
}

}  // namespace engine
