/*
 * Builds the similarity between a child screen's canvas and its parent's, and carries points and
 * rectangles across it both ways. The scale is the ratio of the two fitting scales, and the offset
 * is where the child's canvas origin lands in the parent.
 */
#include "navigation/ScreenMapping.h"

#include <cmath>

namespace velnorzui {

using engine::Rect;
using engine::Size;
using engine::Vec2;

std::optional<ScreenMapping> ScreenMapping::between(const Rect& parentTarget, const Rect& childInitialView,
                                                    const Size& window) {
    const float parentScale = fittingScale(parentTarget, window);
    const float childScale = fittingScale(childInitialView, window);
    // fittingScale answers 0 for what cannot be shown, and parentScale is a divisor below.
    if (parentScale == 0.0f || childScale == 0.0f || !std::isfinite(parentTarget.origin.x) ||
        !std::isfinite(parentTarget.origin.y) || !std::isfinite(childInitialView.origin.x) ||
        !std::isfinite(childInitialView.origin.y)) {
        return std::nullopt;
    }
    // Window point w shows child point c = I + w / childScale and parent point p = T + w / parentScale.
    const float scale = childScale / parentScale;
    // Removing w from the two equations gives p = (T - I * scale) + c * scale. In an 800 x 600
    // window, a target of 200 x 150 at (100, 50) and an initial view of 800 x 600 at (0, 0) give
    // scales 4 and 1, so scale is 0.25 and offset (100, 50).
    const Vec2 offset = parentTarget.origin - childInitialView.origin * scale;
    return ScreenMapping(offset, scale);
}

Vec2 ScreenMapping::toParent(const Vec2& childPoint) const {
    return _offset + childPoint * _scale;
}

Vec2 ScreenMapping::toChild(const Vec2& parentPoint) const {
    return (parentPoint - _offset) / _scale;
}

Rect ScreenMapping::toParent(const Rect& childRect) const {
    const Vec2 origin = toParent(childRect.origin);
    // Only the origin takes the offset; a size is a difference of points, so it is scaled alone.
    return Rect(origin.x, origin.y, childRect.size.width * _scale, childRect.size.height * _scale);
}

Rect ScreenMapping::toChild(const Rect& parentRect) const {
    const Vec2 origin = toChild(parentRect.origin);
    return Rect(origin.x, origin.y, parentRect.size.width / _scale, parentRect.size.height / _scale);
}

}  // namespace velnorzui
