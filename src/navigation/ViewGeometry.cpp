/*
 * Does the arithmetic of a view: converting between window and canvas points, fitting, limiting,
 * gliding, zooming about a point and resizing. Everything rests on one rule, window = position +
 * scale * canvas, which canvasPointAt inverts and the other functions build on. The functions keep
 * no state, so a caller passes in a placement and stores the result itself. Unusable input is
 * mostly answered with a neutral value, such as a scale of 0 or the unchanged target, which
 * callers can test for.
 */
#include "navigation/ViewGeometry.h"

#include <cmath>

#include "navigation/Tolerance.h"

namespace velnorzui {

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

bool isFinite(float value) {
    return std::isfinite(value);
}

// Clamps the span [low, high] of a target view to the limit's span on one axis: a span smaller
// than the limit is moved inside it, a larger one is cut to it. A larger span that misses the
// limit altogether would be cut to nothing; it takes the limit's whole span instead.
void clampSpan(float& low, float& high, float limitLow, float limitHigh) {
    if (limitHigh - limitLow > high - low) {
        float shift = 0.0f;
        if (low < limitLow) {
            shift = limitLow - low;
        }
        // At most one of the two shifts applies, because a span shorter than the limit cannot
        // stick out at both ends. For example, [-5, 5] in [0, 100] shifts by 5 to [0, 10].
        if (high > limitHigh) {
            shift = limitHigh - high;
        }
        low += shift;
        high += shift;
        return;
    }
    if (low < limitLow) {
        low = limitLow;
    }
    if (high > limitHigh) {
        high = limitHigh;
    }
    // A span beyond the limit comes out of the cuts reversed: [200, 350] against [0, 100] becomes
    // [200, 100]. The negated comparison catches that, an empty span and NaN alike.
    if (!(high > low)) {
        low = limitLow;
        high = limitHigh;
    }
}

float scaledExtent(float value, float fromExtent, float toExtent, bool proportional) {
    if (!proportional) {
        return value;
    }
    // The product of two floats fits a double without rounding, so a value equal to fromExtent
    // divides back to exactly toExtent. Dividing first could lose that.
    return static_cast<float>(static_cast<double>(value) * toExtent / fromExtent);
}

}  // namespace

bool isUsableRect(const Rect& rect) {
    return isFinite(rect.origin.x) && isFinite(rect.origin.y) && isFinite(rect.size.width) &&
           isFinite(rect.size.height) && rect.size.width > 0.0f && rect.size.height > 0.0f;
}

bool hasArea(const Size& size) {
    return size.width > 0.0f && size.height > 0.0f && isFinite(size.width) && isFinite(size.height);
}

float boundedUserScale(float scale) {
    if (scale < kMinimumUserScale) {
        return kMinimumUserScale;
    }
    if (scale > kMaximumUserScale) {
        return kMaximumUserScale;
    }
    return scale;
}

Vec2 canvasPointAt(const LayerPlacement& placement, const Vec2& windowPoint) {
    // Solves the drawing rule for the canvas point: with position (100, 50) and scale 2, window
    // point (300, 250) shows canvas point (100, 100).
    return (windowPoint - placement.position) / placement.scale;
}

Rect shownRect(const LayerPlacement& placement, const Size& window) {
    const Vec2 origin = canvasPointAt(placement, Vec2::ZERO);
    return {origin.x, origin.y, window.width / placement.scale, window.height / placement.scale};
}

float fittingScale(const Rect& rect, const Size& window) {
    if (!isUsableRect(rect)) {
        return 0.0f;
    }
    const float scaleX = window.width / rect.size.width;
    const float scaleY = window.height / rect.size.height;
    // The smaller scale wins, or the other side would overflow the window: 200 x 100 in 800 x 600
    // gives 4 and 6, and 4 is taken.
    const float scale = scaleY > scaleX ? scaleX : scaleY;
    return isFinite(scale) && scale > 0.0f ? scale : 0.0f;
}

LayerPlacement clampedToLimit(const LayerPlacement& target, const Rect& limit, const Size& window) {
    if (!isUsableRect(limit)) {
        return target;
    }
    const Rect view(canvasPointAt(target, Vec2::ZERO), window / target.scale);
    float lowX = view.getMinX();
    float highX = view.getMaxX();
    float lowY = view.getMinY();
    float highY = view.getMaxY();
    clampSpan(lowX, highX, limit.getMinX(), limit.getMaxX());
    clampSpan(lowY, highY, limit.getMinY(), limit.getMaxY());
    const Rect clamped(lowX, lowY, highX - lowX, highY - lowY);
    // Returning the target itself, not one rebuilt from the clamped rectangle, keeps rounding from
    // nudging a view that already fits.
    if (rectsNear(kTaskReleaseTolerance, view, clamped)) {
        return target;
    }
    // The width alone sets the scale, so a cut in height only leaves the scale as it was. An 800 x
    // 600 view at scale 1, cut to 400 x 300, gets scale 2.
    const float scale = window.width / clamped.size.width;
    if (!isFinite(scale) || scale <= 0.0f) {
        return target;
    }
    // Puts the clamped rectangle's origin at window point zero: position + scale * origin = 0.
    return {(-clamped.origin) * scale, scale};
}

float glideStep(float from, float to) {
    // From 0 towards 100 the steps give 15, then 27.75; each covers less than the one before.
    return (to - from) * kGlideFactor + from;
}

Vec2 glideStep(const Vec2& from, const Vec2& to) {
    return from + (to - from) * kGlideFactor;
}

Rect glideStep(const Rect& from, const Rect& to) {
    Rect next;
    next.origin = from.origin.lerp(to.origin, kGlideFactor);
    next.size = Size(from.size.width + (to.size.width - from.size.width) * kGlideFactor,
                     from.size.height + (to.size.height - from.size.height) * kGlideFactor);
    return next;
}

Vec2 zoomShift(const LayerPlacement& placement, float nextScale, const Vec2& focus) {
    const Vec2 before = canvasPointAt(placement, focus);
    const Vec2 after = canvasPointAt({placement.position, nextScale}, focus);
    // With position 0, scale 1 going to 2 and the focus at x = 100, the point under the focus goes
    // from 100 to 50. The shift is (50 - 100) * 2 = -100, and canvas point 100 is drawn at 100
    // again.
    return (after - before) * nextScale;
}

float CanvasMove::x(float value) const {
    return scaledExtent(value, from.width, to.width, proportional);
}

float CanvasMove::y(float value) const {
    return scaledExtent(value, from.height, to.height, proportional);
}

Vec2 CanvasMove::apply(const Vec2& point) const {
    return {x(point.x), y(point.y)};
}

Rect CanvasMove::apply(const Rect& rect) const {
    // Sizes can go through the same functions as coordinates because the move is a pure scaling
    // about the canvas origin, with no offset.
    return {x(rect.origin.x), y(rect.origin.y), x(rect.size.width), y(rect.size.height)};
}

Vec2 centredPosition(const LayerPlacement& placement, const CanvasMove& move) {
    const Size& previous = move.from;
    const Size& visible = move.to;
    // canvasPointAt divides by the scale, so a zero, negative or non-finite one falls back to
    // moving the layer by half the change in window size.
    if (!(placement.scale > 0.0f) || !isFinite(placement.scale)) {
        return placement.position +
               Vec2((visible.width - previous.width) / 2, (visible.height - previous.height) / 2);
    }
    const Vec2 centre = canvasPointAt(placement, Vec2(previous.width / 2, previous.height / 2));
    // On a fixed canvas at position 0 and scale 1, going from 800 to 1000 wide keeps canvas x =
    // 400 central: 500 - 400 = 100.
    return Vec2(visible.width / 2, visible.height / 2) - move.apply(centre) * placement.scale;
}

}  // namespace velnorzui
