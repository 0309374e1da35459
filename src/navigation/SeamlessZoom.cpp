#include "navigation/SeamlessZoom.h"

#include <algorithm>
#include <cmath>

namespace velnorzui {

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {
// Float views drift by a few units in the last place as they glide: the window counts as covered
// when the view pokes out of the rectangle by less than this share of its own size.
constexpr float kCoverTolerance = 1e-4f;
}  // namespace

float zoomOnto(const Rect& rect, const Rect& shownView, const Size& window) {
    const float fitting = fittingScale(rect, window);
    if (fitting <= 0.0f || !isUsableRect(shownView) || !hasArea(window)) {
        return 0.0f;
    }
    const float scale = window.width / shownView.size.width;
    const float zoom = scale / fitting;
    return std::isfinite(zoom) ? zoom : 0.0f;
}

bool wantsPreview(const Rect& target, const Rect& shownView, const Size& window) {
    return isUsableRect(target) && target.intersectsRect(shownView) &&
           zoomOnto(target, shownView, window) >= kPreviewZoom;
}

float previewOpacity(const Rect& target, const Rect& shownView, const Size& window, PreviewFade fade) {
    const float zoom = zoomOnto(target, shownView, window);
    const float transparent = fade == PreviewFade::ZoomingIn ? kPreviewFadeInZoom : kPreviewZoom;
    const float opaque = fade == PreviewFade::ZoomingIn ? kPreviewOpaqueZoom : kLeftPreviewOpaqueZoom;
    return std::clamp((zoom - transparent) / (opaque - transparent), 0.0f, 1.0f);
}

void PreviewFadeIn::advance(float deltaSeconds, bool picturesHere) {
    if (!_started) {
        // Transparent in the frame the pictures are seen to be here; opaque kPreviewFadeSeconds on.
        _started = picturesHere;
        return;
    }
    if (deltaSeconds > 0.0f) {
        _opacity = std::min(1.0f, _opacity + deltaSeconds / kPreviewFadeSeconds);
    }
}

float PreviewFadeIn::opacity(float zoomOpacity) const {
    return std::clamp(std::max(_opacity, zoomOpacity), 0.0f, 1.0f);
}

bool entersTarget(const Rect& target, const Rect& shownView) {
    if (!isUsableRect(target) || !isUsableRect(shownView)) {
        return false;
    }
    const float slackX = shownView.size.width * kCoverTolerance;
    const float slackY = shownView.size.height * kCoverTolerance;
    return shownView.getMinX() >= target.getMinX() - slackX &&
           shownView.getMaxX() <= target.getMaxX() + slackX &&
           shownView.getMinY() >= target.getMinY() - slackY &&
           shownView.getMaxY() <= target.getMaxY() + slackY;
}

bool leavesToParent(const Rect& initialView, const Rect& shownView, const Size& window) {
    const float zoom = zoomOnto(initialView, shownView, window);
    return zoom > 0.0f && zoom < kLeaveZoom;
}

Rect viewOntoAtZoom(const Rect& target, const Rect& shownView, float zoom, const Size& window) {
    const float scale = fittingScale(target, window) * zoom;
    if (!(scale > 0.0f) || !std::isfinite(scale) || !isUsableRect(shownView)) {
        return shownView;
    }
    const float width = window.width / scale;
    const float height = window.height / scale;
    return {shownView.getMidX() - width / 2, shownView.getMidY() - height / 2, width, height};
}

// Parent point p = O + k c is drawn at P + s p = (P + s O) + (s k) c.
LayerPlacement childPlacement(const LayerPlacement& parent, const ScreenMapping& mapping) {
    const Vec2 origin = mapping.toParent(Vec2::ZERO);
    return {parent.position + origin * parent.scale, parent.scale * mapping.childToParentScale()};
}

LayerPlacement parentPlacement(const LayerPlacement& child, const ScreenMapping& mapping) {
    const float scale = child.scale / mapping.childToParentScale();
    const Vec2 origin = mapping.toParent(Vec2::ZERO);
    return {child.position - origin * scale, scale};
}

}  // namespace velnorzui
