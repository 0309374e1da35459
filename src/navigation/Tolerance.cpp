/*
 * Compares points and rectangles one component at a time with a strict less-than, so equal values
 * fail a zero epsilon and NaN is never near.
 */
#include "navigation/Tolerance.h"

#include <cmath>

namespace velnorzui {

bool pointsNear(float epsilon, const engine::Vec2& a, const engine::Vec2& b) {
    return std::fabs(a.x - b.x) < epsilon && std::fabs(a.y - b.y) < epsilon;
}

bool rectsNear(float epsilon, const engine::Rect& a, const engine::Rect& b) {
    return pointsNear(epsilon, a.origin, b.origin) && std::fabs(a.size.width - b.size.width) < epsilon &&
           std::fabs(a.size.height - b.size.height) < epsilon;
}

}  // namespace velnorzui
