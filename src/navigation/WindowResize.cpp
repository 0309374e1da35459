#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"

// What a navigation scene does when the window changes size. The view keeps its scale and the
// canvas point at the window's centre, so the user goes on looking at what they looked at, with
// more or less around it; everything in window coordinates that depends on the window's size
// (the zoom focus, where the pointer is, the toolbar) follows the new size.

namespace velnorzui {

using engine::Size;
using engine::Vec2;

void Navigate2D::onVisibleSizeChanged(const Size& previous) {
    engine::Scene::onVisibleSizeChanged(previous);
    const Size visible = engine::Director::getInstance()->getVisibleSize();
    contentLayer->setContentSize(visible);
    if (hasArea(previous) && hasArea(visible)) {
        const CanvasMove move{previous, visible, static_cast<bool>(canvasLayout)};
        const Vec2 position = contentLayer->getPosition();
        const float scale = contentLayer->getScale();
        const Vec2 shownPosition = centredPosition({position, scale}, move);
        const Vec2 shift = shownPosition - position;
        contentLayer->setPosition(shownPosition);
        targetPosition = centredPosition({targetPosition, targetScale}, move);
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
