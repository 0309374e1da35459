#pragma once

#include "engine/math/Rect.h"

namespace velnorzui {

// The view of a screen as a value: where the content layer stands, which canvas rectangle the
// window shows, how a rectangle is fitted into the window, how a view is held inside a limit, one
// frame of a glide, and where the canvas goes when the window changes size. No scene, no window:
// every input is an argument.

// The view arithmetic's constants, named once.
inline constexpr float kGlideFactor = 0.15f;
inline constexpr float kWheelZoomFactor = 1.1f;
inline constexpr float kMinimumUserScale = 0.1f;
inline constexpr float kMaximumUserScale = 50.0f;
// An arrow key pans by this share of the view.
inline constexpr float kKeyPanFraction = 0.1f;

// Where the content layer stands: canvas point c is drawn at window point position + scale c.
struct LayerPlacement {
    engine::Vec2 position;
    float scale = 1.0f;
};

// A rectangle the view can show: finite, with a positive width and height.
bool isUsableRect(const engine::Rect& rect);
// Finite and positive in both extents.
bool hasArea(const engine::Size& size);
// The scale kept between the smallest and the largest the user may zoom to.
float boundedUserScale(float scale);

// The canvas point drawn at the window point.
engine::Vec2 canvasPointAt(const LayerPlacement& placement, const engine::Vec2& windowPoint);
// The canvas rectangle a window of the given size shows.
engine::Rect shownRect(const LayerPlacement& placement, const engine::Size& window);
// The largest scale at which the whole rectangle fits the window; 0 for a rectangle the view
// cannot show or a window without area.
float fittingScale(const engine::Rect& rect, const engine::Size& window);

// The target placement moved inside the limit, so that the view it shows keeps within the limit
// on both axes: a view smaller than the limit is moved, a larger one is cut to it (zooming in, by
// its width). A target already inside, within the release tolerance, and a limit that cannot be
// used leave the target as it is.
LayerPlacement clampedToLimit(const LayerPlacement& target, const engine::Rect& limit,
                              const engine::Size& window);

// One frame of a glide: the glide factor of the remaining way.
float glideStep(float from, float to);
engine::Vec2 glideStep(const engine::Vec2& from, const engine::Vec2& to);
engine::Rect glideStep(const engine::Rect& from, const engine::Rect& to);
// How far the layer must move, when its scale becomes `nextScale`, for the canvas point under the
// window point `focus` to stay under it.
engine::Vec2 zoomShift(const LayerPlacement& placement, float nextScale, const engine::Vec2& focus);

// Where canvas points go when the window goes from one size to another: nowhere on a canvas of
// fixed coordinates; in proportion to the window on one laid out in fractions of it. Worked in
// double precision, so that a rectangle of the old window's size becomes exactly the new one's.
struct CanvasMove {
    engine::Size from;
    engine::Size to;
    bool proportional = false;

    float x(float value) const;
    float y(float value) const;
    engine::Vec2 apply(const engine::Vec2& point) const;
    engine::Rect apply(const engine::Rect& rect) const;
};

// The layer position that shows the canvas point that was at the window's centre, moved with the
// canvas, at the centre of the new window, at the same scale.
engine::Vec2 centredPosition(const LayerPlacement& placement, const CanvasMove& move);

}  // namespace velnorzui
