/*
 * Relates a picture's size to the window's by area, with no state. One function measures the share
 * for bounds already in window points; the other two work backwards from a wanted share to the
 * zooms that reach it. Unusable sizes give 0 or an empty list, so callers need no checks of their
 * own.
 */
#include "widgets/JumpCoverage.h"

#include <cmath>
#include <limits>

namespace velnorzui::widgets {

namespace {

bool isUsableSize(const engine::Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0.0f && size.height > 0.0f;
}

}  // namespace

float windowShareShown(const engine::Rect& pictureInWindow, const engine::Size& window) {
    if (!isUsableSize(pictureInWindow.size) || !isUsableSize(window) ||
        !std::isfinite(pictureInWindow.origin.x) || !std::isfinite(pictureInWindow.origin.y)) {
        return 0.0f;
    }
    // Clipping to the window makes parts outside it count for nothing: a 400 by 300 picture with
    // its left edge at -200 in an 800 by 600 window covers 200 * 300 / 480000 = 0.125.
    const double left = std::fmax(pictureInWindow.getMinX(), 0.0);
    const double right = std::fmin(pictureInWindow.getMaxX(), double(window.width));
    const double bottom = std::fmax(pictureInWindow.getMinY(), 0.0);
    const double top = std::fmin(pictureInWindow.getMaxY(), double(window.height));
    if (right <= left || top <= bottom) {
        return 0.0f;
    }
    return static_cast<float>((right - left) * (top - bottom) /
                              (double(window.width) * double(window.height)));
}

float zoomCoveringWindowShare(const engine::Size& pictureInCanvas, float share, const engine::Size& window) {
    if (!isUsableSize(pictureInCanvas) || !isUsableSize(window) || !std::isfinite(share) || share <= 0.0f) {
        return 0.0f;
    }
    // In double: a tiny picture seen deep squares numbers past float's range.
    const double zoom = std::sqrt(double(share) * double(window.width) * double(window.height) /
                                  (double(pictureInCanvas.width) * double(pictureInCanvas.height)));
    return std::isfinite(zoom) && zoom <= double(std::numeric_limits<float>::max()) ? static_cast<float>(zoom)
                                                                                    : 0.0f;
}

std::vector<float> zoomsCoveringWindowShare(const engine::Size& pictureInCanvas, float share,
                                            const engine::Size& window) {
    std::vector<float> zooms;
    float zoom = zoomCoveringWindowShare(pictureInCanvas, share, window);
    // A start of 2 gives 2, 2.5, 3.125 and so on up to about 14.9; a zoom that overflows to
    // infinity ends the list early.
    for (int step = 0; step < kShareZoomSteps && zoom > 0.0f && std::isfinite(zoom); ++step) {
        zooms.push_back(zoom);
        zoom *= kShareZoomStep;
    }
    return zooms;
}

}  // namespace velnorzui::widgets
