#pragma once

#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Size.h"

namespace velnorzui::widgets {

// How much of the window a jump's picture takes up, by area, as a share of the window's: a jump
// that has grown to about a quarter of the window is one the user is likely to tap or zoom into.

// The share of the window that the part of the picture inside it covers; `pictureInWindow` is the
// picture's bounds in window points. 0 when a size is not positive and finite.
float windowShareShown(const engine::Rect& pictureInWindow, const engine::Size& window);

// The zoom at which the whole picture covers `share` of the window; `pictureInCanvas` is its size
// in canvas units (its size in the jump times the jump's scale). 0 when there is none (a size or
// the share not positive and finite).
float zoomCoveringWindowShare(const engine::Size& pictureInCanvas, float share, const engine::Size& window);

// The zooms at which to look again whether the picture's part in view covers `share`: from the
// zoom at which the whole picture does, in steps of kShareZoomStep, kShareZoomSteps of them. A
// picture only partly in view keeps growing past the first as the zoom goes on. Empty when there
// is no such zoom.
inline constexpr float kShareZoomStep = 1.25f;
inline constexpr int kShareZoomSteps = 10;
std::vector<float> zoomsCoveringWindowShare(const engine::Size& pictureInCanvas, float share,
                                            const engine::Size& window);

}  // namespace velnorzui::widgets
