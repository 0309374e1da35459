/*
 * Holds the size and shown state common to all views, and reports their changes to the director
 * only while this view is the director's own.
 */
#include "engine/platform/GLView.h"

#include <utility>

#include "engine/base/Director.h"
#include "engine/platform/DesktopInput.h"

namespace engine {

GLView::GLView(const Size& visibleSize, std::string title)
    : _visibleSize(visibleSize),
      _drawableSize(visibleSize),
      _title(std::move(title)),
      _input(std::make_unique<DesktopInput>(visibleSize)) {}

GLView::~GLView() = default;

void GLView::setShown(bool shown) {
    _shown = shown;
    if (Director* director = Director::peekInstance();
        director != nullptr && director->getOpenGLView() == this) {
        director->getFrameDemand().noteChange();
    }
}

bool GLView::frameSizeChanged(const Size& points, const Size& pixels) {
    // Negated so that NaN is refused along with 0 and negative sizes; the old sizes then stay.
    if (!(points.width > 0.0f && points.height > 0.0f && pixels.width > 0.0f && pixels.height > 0.0f)) {
        return false;
    }
    const Size previous = _visibleSize;
    const bool drawableChanged = pixels != _drawableSize;
    _drawableSize = pixels;
    if (Director* director = Director::peekInstance();
        director != nullptr && director->getOpenGLView() == this) {
        director->getFrameDemand().noteChange();
    }
    // 960 x 640 points going from 960 x 640 to 1920 x 1280 pixels ends here with true, without
    // telling the input or the scenes.
    if (points == previous) {
        return drawableChanged;
    }
    // View and input take the new size before the director is told; by then only `previous` holds
    // the old one.
    _visibleSize = points;
    _input->setVisibleSize(points);
    Director* director = Director::peekInstance();
    if (director != nullptr && director->getOpenGLView() == this) {
        director->visibleSizeChanged(previous);
    }
    return true;
}

}  // namespace engine
