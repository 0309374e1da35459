#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/base/LifetimeToken.h"
#include "engine/math/Rect.h"
#include "engine/scene/Node.h"

namespace velnorzui {

class Navigate2D;
class WidgetViewIndex;

// Base of every widget on a screen's canvas: a node with content size (0, 0) and anchor (0, 0), so
// its position is its origin on the canvas and its scale and rotation pivot about it. The content
// layer of the owning scene owns the widget; `_ownerScene` is a plain back pointer, set once by the
// attach sequence (owner scene, `addWidget`, `onAttached`, add to the content layer) and never
// cleared. Before that the widget has no scene and receives no notifications.
//
// A widget hears of the view only when something it shows can change: once when its scene first
// meets it (at the first frame step or view change after `addWidget`, or when the scene is told
// to meet its new widgets, as a fetched screen is once built), then when it comes near the view
// (within one window of it, in canvas space, by the bounds of what it draws and its origin) or goes
// away from it again (`isNearView` tells which), and, while near, when the zoom crosses one of its
// `zoomBoundaries`. That economy is for widgets that declare their boundaries (`setZoomBoundaries`,
// an empty list meaning that nothing they show changes with the zoom): a widget that declares
// none, such as one that reads its zoom for itself, hears every view change while it is near the
// view, so the zoom it holds is never stale where it can be seen. A widget that must hear every
// change wherever it is opts in with `ViewNotifications::EveryChange`; one whose
// `_viewChangedCallback` is set when it is registered is treated so too.
class ZUINode : public engine::Node {
  public:
    enum class ViewNotifications {
        // Told on coming near the view and going away, and while near when the zoom crosses a
        // boundary.
        WhenShownCanChange,
        // Told of every view change, pans included, wherever the widget is.
        EveryChange,
    };

    // The scene's view changed in a way that concerns this widget; `zoom` is the content layer's
    // scale, the current one. For a widget that hears every change this comes with every pan,
    // possibly with an unchanged zoom in every frame, so it must stay cheap.
    virtual void onViewChanged(float zoom);
    // The widget has just been attached: `_ownerScene` is set and it is in the scene's widget list,
    // but not yet a child of the content layer.
    virtual void onAttached();

    // Tells pending downloads whether this widget still exists.
    engine::LifetimeToken::Watch lifetime() const { return _lifetime.watch(); }

    // --- Keyboard focus: Tab moves a ring over the widgets in view that can be tapped, and Enter
    // or Space taps the one it surrounds.
    // Whether the widget can be tapped now.
    virtual bool isFocusable() const;
    // What the focus ring surrounds, in the widget's own node space.
    virtual engine::Rect focusBounds() const;
    // Does what a tap on the widget does.
    virtual void activate();
    // The keyboard focus has come to the widget: a tap may follow.
    virtual void onFocused() {}

    // Whether what the widget shows in view is as sharp as it will be for this view: no picture it
    // shows there is still on its way (one that failed will not come). Read while a screen seen
    // through a jump waits for its pictures before it fades in.
    virtual bool showsWhatTheViewWants() const { return true; }

    // Read when the scene first meets the widget (on its first frame or view change after
    // `addWidget`): set it before attaching.
    void setViewNotifications(ViewNotifications notifications) { _viewNotifications = notifications; }

    // True while the widget is within one window of its scene's view (as of the scene's latest
    // frame step or view change). False before the scene has met it.
    bool isNearView() const { return _nearView; }
    // True while the widget's bounds meet the view itself, grown by an eighth of it on each side.
    // Detail that only shows up close, such as the finer levels of a picture, waits for it: a
    // widget that says it waits for the view (`setWaitsForView`) is told when this changes too.
    bool isInView() const { return _inView; }

    // Zooms, ascending, at which something the widget shows changes: near the view, it is told
    // when the zoom passes one of them (or comes within a hair of one).
    const std::vector<float>& zoomBoundaries() const { return _zoomBoundaries; }
    // False until `setZoomBoundaries` was called: such a widget hears every change while near.
    bool declaresZoomBoundaries() const { return _declaresZoomBoundaries; }

    // When set, the scene calls this instead of `onViewChanged`.
    std::function<void(float)> _viewChangedCallback;
    Navigate2D* _ownerScene = nullptr;

  protected:
    ZUINode() = default;

    // Replaces the boundaries (sorted ascending, duplicates allowed; empty when nothing the widget
    // shows changes with the zoom) and tells the scene.
    void setZoomBoundaries(std::vector<float> boundaries);
    // What the widget draws changed its extent (an image arrived, a child was added or moved), or
    // the widget itself moved: the scene takes its bounds again before its next frame step and,
    // if it is near the view, tells it the zoom once.
    void contentBoundsChanged();
    void setWaitsForView(bool waits) { _waitsForView = waits; }

  private:
    friend class WidgetViewIndex;

    static constexpr std::size_t kNotIndexed = static_cast<std::size_t>(-1);

    engine::LifetimeToken _lifetime;
    ViewNotifications _viewNotifications = ViewNotifications::WhenShownCanChange;
    std::vector<float> _zoomBoundaries;
    bool _declaresZoomBoundaries = false;
    // Kept by the scene's index: where the widget sits in it, and whether it is near the view.
    std::size_t _viewSlot = kNotIndexed;
    bool _nearView = false;
    bool _inView = false;
    bool _waitsForView = false;
};

// The attach sequence for a widget built in code or by a factory.
void attachWidget(ZUINode* widget, Navigate2D* scene);

// Calls the widget's `_viewChangedCallback` when set, its `onViewChanged` otherwise.
void tellViewChanged(ZUINode* widget, float zoom);

}  // namespace velnorzui
