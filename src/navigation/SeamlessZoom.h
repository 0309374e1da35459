#pragma once

#include "engine/math/Rect.h"
#include "navigation/ScreenMapping.h"
#include "navigation/ViewGeometry.h"

namespace velnorzui {

// When zooming carries the view through a jump into the screen it opens, and back out: the
// decisions as values of the views involved, and the placement of one screen's canvas that draws
// what the other's drew. No scene, no window: every input is an argument.

// The jump's screen is made ready in its target rectangle from the zoom at which the rectangle,
// fitted, fills about a quarter of the window (half its width or height)...
inline constexpr float kPreviewZoom = 0.5f;
// ...and fades in over the jump's picture over kPreviewFadeSeconds once its own pictures for the
// view it shows are here, so that what the window shows over the jump is never blurrier than the
// jump's picture (and the finer levels a document lays over it) were. Pictures that keep it waiting
// do not keep the screen out: whatever they do, it fades in over the last stretch before the
// rectangle covers the window...
inline constexpr float kPreviewFadeSeconds = 0.25f;
// The timed fade waits until the rectangle is a little past where the screen was made ready, so a
// view that rests about the quarter does not show and release the screen to and fro.
inline constexpr float kPreviewFadeStartZoom = 0.55f;
static_assert(kPreviewFadeStartZoom > kPreviewZoom, "a preview fades in only once it is made ready");
inline constexpr float kPreviewFadeInZoom = 0.95f;
inline constexpr float kPreviewOpaqueZoom = 1.0f;
// ...while a screen just left by zooming out stays opaque in the rectangle down to about half the
// window and fades out on the way to a quarter.
inline constexpr float kLeftPreviewOpaqueZoom = 0.7f;
// An entered screen hands back to the one it was entered from once its initial view, fitted, fills
// less than about half the window. Below the zoom of entry, so a view at rest never goes to and fro.
inline constexpr float kLeaveZoom = 0.7071f;

// How close the view is to a rectangle: its scale over the scale that fits the rectangle into the
// window (1 when the view fits it, 2 when it is twice as close). 0 when either cannot be shown.
float zoomOnto(const engine::Rect& rect, const engine::Rect& shownView, const engine::Size& window);

// Whether the jump's screen is to be shown in its target rectangle: the rectangle is in view and
// fills about a quarter of the window or more.
bool wantsPreview(const engine::Rect& target, const engine::Rect& shownView, const engine::Size& window);
enum class PreviewFade {
    // The view zooms towards the jump: opacity from 0 at kPreviewFadeInZoom to 1 at kPreviewOpaqueZoom
    // (at least; see PreviewFadeIn).
    ZoomingIn,
    // The screen was left by zooming out: from 1 at kLeftPreviewOpaqueZoom to 0 at kPreviewZoom.
    LeftByZoomingOut,
};
float previewOpacity(const engine::Rect& target, const engine::Rect& shownView, const engine::Size& window,
                     PreviewFade fade);
// The timed part of a preview's fade-in as the view zooms towards the jump: it starts in the first
// frame in which the preview's pictures for its view are all here and, once started, runs on to
// opaque over kPreviewFadeSeconds whatever the pictures do next. Time is passed in.
class PreviewFadeIn {
  public:
    // One frame step of `deltaSeconds`; `picturesHere` tells whether the preview shows all it will
    // for its view (read only until the fade has started).
    void advance(float deltaSeconds, bool picturesHere);
    bool hasStarted() const { return _started; }
    // The preview's opacity: the timed fade's, or `zoomOpacity` (see previewOpacity) when higher.
    float opacity(float zoomOpacity) const;

  private:
    bool _started = false;
    float _opacity = 0.0f;
};

// Whether the view has zoomed into the target rectangle until it covers the window: everything the
// window shows lies inside it, so the jump's screen can take over the window as it is drawn.
bool entersTarget(const engine::Rect& target, const engine::Rect& shownView);
// Whether an entered screen's view has zoomed out of its initial view enough to hand back.
bool leavesToParent(const engine::Rect& initialView, const engine::Rect& shownView,
                    const engine::Size& window);

// The view of the window's shape about the centre of `shownView` that is `zoom` times as close as
// the view that fits `target` (see zoomOnto); `shownView` itself when there is none.
engine::Rect viewOntoAtZoom(const engine::Rect& target, const engine::Rect& shownView, float zoom,
                            const engine::Size& window);

// The placement of the child's canvas that draws each child point where the parent's placement
// draws its image under the mapping, and the other way.
LayerPlacement childPlacement(const LayerPlacement& parent, const ScreenMapping& mapping);
LayerPlacement parentPlacement(const LayerPlacement& child, const ScreenMapping& mapping);

}  // namespace velnorzui
