#pragma once

#include "engine/math/AffineTransform.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/renderer/Renderer.h"

namespace engine {

// The quad that draws `area` (in node space) through `nodeToWorld`, with the whole texture mapped
// onto it (v = 0 at the top edge).
inline Quad makeQuad(const AffineTransform& nodeToWorld, const Rect& area, const Color4B& color) {
    Quad quad;
    quad.bottomLeft = {nodeToWorld.apply({area.getMinX(), area.getMinY()}), {0.0f, 1.0f}, color};
    quad.bottomRight = {nodeToWorld.apply({area.getMaxX(), area.getMinY()}), {1.0f, 1.0f}, color};
    quad.topLeft = {nodeToWorld.apply({area.getMinX(), area.getMaxY()}), {0.0f, 0.0f}, color};
    quad.topRight = {nodeToWorld.apply({area.getMaxX(), area.getMaxY()}), {1.0f, 0.0f}, color};
    return quad;
}

}  // namespace engine
