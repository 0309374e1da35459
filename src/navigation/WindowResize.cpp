#include <cmath>

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"

// What a navigation scene does when the window changes size. The view keeps its scale and the
// canvas point at the window's centre, so the user goes on looking at what they looked at, with
// more or less around it; everything in window coordinates that depends on the window's size
// (the zoom focus, where the pointer is, the toolbar) follows the new size.

namespace velnorzui {

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

bool hasArea(const Size& size) {
    return size.width > 0.0f && size.height > 0.0f && std::isfinite(size.width) && std::isfinite(size.height);
}

// Where canvas points go when the window goes from one size to another: nowhere on a canvas of
// fixed coordinates; in proportion to the window on one laid out in fractions of it. Worked in
// double precision, so that a rectangle of the old window's size becomes exactly the new one's.
struct CanvasMove {
    Size from;
    Size to;
    bool proportional = false;

    float x(float value) const { return scaled(value, from.width, to.width); }
    float y(float value) const { return scaled(value, from.height, to.height); }
    Vec2 apply(const Vec2& point) const { return {x(point.x), y(point.y)}; }
    Rect apply(const Rect& rect) const {
        return {x(rect.origin.x), y(rect.origin.y), x(rect.size.width), y(rect.size.height)};
    }

  private:
    float scaled(float value, float fromExtent, float toExtent) const {
        if (!proportional) {
            return value;
        }
        return static_cast<float>(static_cast<double>(value) * toExtent / fromExtent);
    }
};

// The layer position that shows the canvas point that was at the window's centre, moved with
// the canvas, at the centre of the new window, at the same scale.
Vec2 centredPosition(const Vec2& position, float scale, const Size& previous, const Size& visible,
                     const CanvasMove& move) {
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        return position + Vec2((visible.width - previous.width) / 2, (visible.height - previous.height) / 2);
    }
    const Vec2 centre = (Vec2(previous.width / 2, previous.height / 2) - position) / scale;
    return Vec2(visible.width / 2, visible.height / 2) - move.apply(centre) * scale;
}

}  // namespace

void Navigate2D::onVisibleSizeChanged(const Size& previous) {
    engine::Scene::onVisibleSizeChanged(previous);
    const Size visible = engine::Director::getInstance()->getVisibleSize();
    contentLayer->setContentSize(visible);
    if (hasArea(previous) && hasArea(visible)) {
        const CanvasMove move{previous, visible, static_cast<bool>(canvasLayout)};
        const Vec2 position = contentLayer->getPosition();
        const float scale = contentLayer->getScale();
        const Vec2 shownPosition = centredPosition(position, scale, previous, visible, move);
        const Vec2 shift = shownPosition - position;
        contentLayer->setPosition(shownPosition);
        targetPosition = centredPosition(targetPosition, targetScale, previous, visible, move);
        // Window points that stand for a canvas point move with the canvas; the pointer stays
        // where it is on the screen, which is a new height above the window's bottom edge.
        zoomFocus += shift;
        dragStartPosition += shift;
        const float rise = visible.height - previous.height;
        dragStartTouch.y += rise;
        if (cursorSprite != nullptr) {
            cursorSprite->setPositionY(cursorSprite->getPositionY() + rise);
        }
        initialViewRect = move.apply(initialViewRect);
        // A glide to a rectangle goes on to it (fitted into the new window); a view at rest stays
        // as it is now, rather than being fitted again to the rectangle it was last set to.
        desiredViewRect = _glidingToDesired ? move.apply(desiredViewRect) : getViewRect();
    }
    if (windowLayout) {
        windowLayout(visible);
    }
    if (canvasLayout) {
        canvasLayout(visible);
    }
    notifyWidgets();
}

}  // namespace velnorzui
