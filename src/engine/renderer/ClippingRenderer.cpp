/*
 * Cuts quads to a rectangle, fades them and passes them on to another renderer. drawInto sets the
 * target, rectangle and opacity, and every later drawQuad uses them until the next drawInto, so it
 * has to come first. Upright quads are cut by interpolating position, texture coordinate and
 * colour together, so the visible part looks as it did in the whole quad. Turned quads are not
 * cut.
 */
#include "engine/renderer/ClippingRenderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Compares exactly, with no tolerance. Mirrored quads pass, but one turned by 90 degrees does not,
// since its bottom edge then runs vertically.
bool isAxisAligned(const Quad& quad) {
    return quad.bottomLeft.position.y == quad.bottomRight.position.y &&
           quad.topLeft.position.y == quad.topRight.position.y &&
           quad.bottomLeft.position.x == quad.topLeft.position.x &&
           quad.bottomRight.position.x == quad.topRight.position.x;
}

Vec2 lerp(const Vec2& from, const Vec2& to, float share) {
    return from + (to - from) * share;
}

std::uint8_t lerp(std::uint8_t from, std::uint8_t to, float share) {
    return static_cast<std::uint8_t>(std::lround(from + (static_cast<float>(to) - from) * share));
}

Color4B lerp(const Color4B& from, const Color4B& to, float share) {
    return {lerp(from.r, to.r, share), lerp(from.g, to.g, share), lerp(from.b, to.b, share),
            lerp(from.a, to.a, share)};
}

QuadVertex lerp(const QuadVertex& from, const QuadVertex& to, float share) {
    return {lerp(from.position, to.position, share), lerp(from.texCoord, to.texCoord, share),
            lerp(from.color, to.color, share)};
}

// Moves the two vertices of one edge pair so that the quad spans [low, high] along one axis;
// `start` and `end` are the vertices at the quad's two ends on that axis.
void cutAlong(QuadVertex& start, QuadVertex& end, float startCoordinate, float endCoordinate, float low,
              float high) {
    // Must not be zero, as shareAt divides by it; clipAxisAlignedQuad refuses flat quads
    // beforehand.
    const float span = endCoordinate - startCoordinate;
    const auto shareAt = [&](float coordinate) { return (coordinate - startCoordinate) / span; };
    // A mirrored quad runs from high to low, so the limits swap: from 10 to 0 cut to [2, 6], the
    // shares are 0.4 and 0.8, giving 6 and 2.
    const bool ascending = span > 0.0f;
    const float first = std::clamp(shareAt(ascending ? low : high), 0.0f, 1.0f);
    const float last = std::clamp(shareAt(ascending ? high : low), 0.0f, 1.0f);
    // Both ends are copied because the second lerp still needs the start that the first one
    // overwrites.
    const QuadVertex from = start;
    const QuadVertex to = end;
    start = lerp(from, to, first);
    end = lerp(from, to, last);
}

}  // namespace

// On false the quad is left unchanged, which drawQuad relies on to draw turned quads whole.
bool clipAxisAlignedQuad(Quad& quad, const Rect& clip) {
    if (!isAxisAligned(quad)) {
        return false;
    }
    const float x0 = quad.bottomLeft.position.x;
    const float x1 = quad.bottomRight.position.x;
    const float y0 = quad.bottomLeft.position.y;
    const float y1 = quad.topLeft.position.y;
    // Quads that only touch the rectangle's edge count as outside.
    if (std::fmax(x0, x1) <= clip.getMinX() || std::fmin(x0, x1) >= clip.getMaxX() ||
        std::fmax(y0, y1) <= clip.getMinY() || std::fmin(y0, y1) >= clip.getMaxY() || x0 == x1 || y0 == y1) {
        return false;
    }
    // The cuts along x leave every y as it was, so y0 and y1 still hold for the cuts along y.
    cutAlong(quad.bottomLeft, quad.bottomRight, x0, x1, clip.getMinX(), clip.getMaxX());
    cutAlong(quad.topLeft, quad.topRight, x0, x1, clip.getMinX(), clip.getMaxX());
    cutAlong(quad.bottomLeft, quad.topLeft, y0, y1, clip.getMinY(), clip.getMaxY());
    cutAlong(quad.bottomRight, quad.topRight, y0, y1, clip.getMinY(), clip.getMaxY());
    return true;
}

void ClippingRenderer::drawInto(Renderer* renderer, const Rect& clip, float opacity) {
    _target = renderer;
    _clip = clip;
    _opacity = std::clamp(opacity, 0.0f, 1.0f);
}

void ClippingRenderer::drawQuad(const Texture2D* texture, const Quad& quad) {
    if (_target == nullptr || _opacity <= 0.0f) {
        return;
    }
    Quad cut = quad;
    if (!clipAxisAlignedQuad(cut, _clip)) {
        const float minX = std::fmin(std::fmin(quad.bottomLeft.position.x, quad.bottomRight.position.x),
                                     std::fmin(quad.topLeft.position.x, quad.topRight.position.x));
        const float maxX = std::fmax(std::fmax(quad.bottomLeft.position.x, quad.bottomRight.position.x),
                                     std::fmax(quad.topLeft.position.x, quad.topRight.position.x));
        const float minY = std::fmin(std::fmin(quad.bottomLeft.position.y, quad.bottomRight.position.y),
                                     std::fmin(quad.topLeft.position.y, quad.topRight.position.y));
        const float maxY = std::fmax(std::fmax(quad.bottomLeft.position.y, quad.bottomRight.position.y),
                                     std::fmax(quad.topLeft.position.y, quad.topRight.position.y));
        const Rect bounds(minX, minY, maxX - minX, maxY - minY);
        // An axis-aligned quad that clipping refused lies outside; a turned one is drawn whole when
        // it meets the rectangle.
        const bool turned = quad.bottomLeft.position.y != quad.bottomRight.position.y ||
                            quad.bottomLeft.position.x != quad.topLeft.position.x;
        if (!turned || !bounds.intersectsRect(_clip)) {
            return;
        }
    }
    // Only alpha is scaled, rounded to nearest: 255 at opacity 0.5 becomes 128.
    if (_opacity < 1.0f) {
        for (QuadVertex* vertex : {&cut.bottomLeft, &cut.bottomRight, &cut.topLeft, &cut.topRight}) {
            vertex->color.a = static_cast<std::uint8_t>(std::lround(vertex->color.a * _opacity));
        }
    }
    _target->drawQuad(texture, cut);
}

float ClippingRenderer::getPixelsPerPoint() const {
    return _target != nullptr ? _target->getPixelsPerPoint() : 1.0f;
}

}  // namespace engine
