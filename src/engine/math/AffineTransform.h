/*
 * Maps points and rectangles of a plane by a 2x2 matrix plus an offset, held as six floats that
 * start as the identity. `apply` is the base: `applyToRect` sends the corners through it. `concat`
 * and `inverse` return new maps and leave this one as it was.
 */
#pragma once

#include <cmath>

#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"

namespace engine {

// A 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    Vec2 apply(const Vec2& point) const {
        return {a * point.x + c * point.y + tx, b * point.x + d * point.y + ty};
    }

    // this after other: (this * other)(p) = this(other(p)).
    AffineTransform concat(const AffineTransform& other) const {
        AffineTransform result;
        result.a = a * other.a + c * other.b;
        result.b = b * other.a + d * other.b;
        result.c = a * other.c + c * other.d;
        result.d = b * other.c + d * other.d;
        // The other map's offset goes through this matrix before this offset is added: scaling by
        // 2 after a move of 3 gives tx 6, the reverse order gives 3.
        result.tx = a * other.tx + c * other.ty + tx;
        result.ty = b * other.tx + d * other.ty + ty;
        return result;
    }

    AffineTransform inverse() const {
        const float determinant = a * d - b * c;
        if (determinant == 0.0f) {
            // A map that flattens the plane cannot be undone; the all-zero result sends every
            // finite point to (0, 0).
            return AffineTransform{0, 0, 0, 0, 0, 0};
        }
        const float inv = 1.0f / determinant;
        AffineTransform result;
        result.a = d * inv;
        result.b = -b * inv;
        result.c = -c * inv;
        result.d = a * inv;
        result.tx = (c * ty - d * tx) * inv;
        result.ty = (b * tx - a * ty) * inv;
        return result;
    }

    // The axis-aligned bounds of a rectangle after the map.
    Rect applyToRect(const Rect& rect) const {
        // All four corners are needed, since a rotation, skew or negative scale can put a
        // different one at each extreme.
        const Vec2 p1 = apply({rect.getMinX(), rect.getMinY()});
        const Vec2 p2 = apply({rect.getMaxX(), rect.getMinY()});
        const Vec2 p3 = apply({rect.getMinX(), rect.getMaxY()});
        const Vec2 p4 = apply({rect.getMaxX(), rect.getMaxY()});
        const float minX = std::fmin(std::fmin(p1.x, p2.x), std::fmin(p3.x, p4.x));
        const float maxX = std::fmax(std::fmax(p1.x, p2.x), std::fmax(p3.x, p4.x));
        const float minY = std::fmin(std::fmin(p1.y, p2.y), std::fmin(p3.y, p4.y));
        const float maxY = std::fmax(std::fmax(p1.y, p2.y), std::fmax(p3.y, p4.y));
        return {minX, minY, maxX - minX, maxY - minY};
    }

    static const AffineTransform IDENTITY;
};

inline constexpr AffineTransform AffineTransform::IDENTITY{};

}  // namespace engine
