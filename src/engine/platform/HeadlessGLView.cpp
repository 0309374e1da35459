#include "engine/platform/HeadlessGLView.h"

namespace engine {

HeadlessGLView::HeadlessGLView(const Size& visibleSize)
    : GLView(visibleSize, "headless"), _windowedSize(visibleSize) {}

GLView* GLView::createHeadless(const Size& visibleSize) {
    auto* view = new HeadlessGLView(visibleSize);
    view->autorelease();
    return view;
}

void HeadlessGLView::setFrameSize(float width, float height) {
    if (_fullscreen) {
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
        _windowedSize = getVisibleSize();
        frameSizeChanged(_fullscreenSize, _fullscreenSize);
    } else {
        frameSizeChanged(_windowedSize, _windowedSize);
    }
}

}  // namespace engine
