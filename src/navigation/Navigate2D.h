#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/LifetimeToken.h"
#include "engine/events/EventListener.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "navigation/FrameQueues.h"
#include "navigation/HandOverFade.h"
#include "navigation/KeyCommands.h"
#include "navigation/KeyboardFocus.h"
#include "navigation/ScreenPortal.h"
#include "navigation/ToolbarActions.h"
#include "navigation/ViewGeometry.h"
#include "navigation/ViewInput.h"
#include "navigation/WidgetViewIndex.h"

namespace velnorzui {

class ZUINode;

// The scene of one screen: an unbounded canvas (`contentLayer`, which owns every widget) seen
// through a view, the content layer's position P and uniform scale s, so that canvas point c is
// drawn at window point P + s c. Input never moves the layer directly: it sets `targetPosition`
// and `targetScale`, and each frame `update` glides the layer 15 % of the remaining way, notifies
// the widgets and then hands over queued work: HTTP results every frame, tasks once the view has
// come to rest.
//
// The scene composes three parts: the view's arithmetic as a value (ViewGeometry), the input that
// sets the targets (ViewInput) and the main thread's queues (FrameQueues).
//
// The director's scene stack owns the scene. Window coordinates have their origin at the
// bottom-left with y upwards; canvas coordinates are the content layer's local space.
class Navigate2D : public engine::Scene {
  public:
    using Task = FrameQueues::Task;

    static Navigate2D* create();
    ~Navigate2D() override;

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void update(float deltaSeconds) override;
    // The window was resized: the view keeps the canvas point at the window's centre there and
    // keeps its scale, and what is laid out by the window's size is laid out again (see
    // `windowLayout`, `canvasLayout`), before the next frame is drawn.
    void onVisibleSizeChanged(const engine::Size& previous) override;

    // --- View -----------------------------------------------------------------------------------
    // The canvas region that fills the window; its size uses `targetScale`.
    engine::Rect getViewRect() const;
    // Shows the rectangle at once (fitted into the window, bottom-left aligned) and stops any
    // glide. A rectangle without a positive, finite size leaves the view as it is.
    void setViewRect(const engine::Rect& rect);
    // Glides the view to the rectangle, stopping any pan or zoom glide where it is.
    void animateToViewRect(const engine::Rect& rect);
    // The view this screen had before a jump glided it away to open another screen: when that
    // screen closes and this one shows again, the view glides back there. While it does, taps on
    // jumps are not taken (the jump just left is still under the pointer at first).
    void rememberReturnView(const engine::Rect& view) { _returnView = view; }
    bool isGlidingBack() const { return _glidingBack && _glidingToDesired; }
    // The screen is left by zooming out of it rather than by back: it does not glide back.
    void forgetReturnView() { _returnView.reset(); }

    // --- Handing the view over between screens ---------------------------------------------------
    // Where the content layer stands now, and where input wants it.
    LayerPlacement shownPlacement() const;
    LayerPlacement targetPlacement() const { return {targetPosition, targetScale}; }
    // The rectangle a glide (`animateToViewRect`) is on its way to; empty when none is.
    std::optional<engine::Rect> rectGlidedTo() const;
    // Takes over a view from another screen as it stands, zoom or glide on its way included: the
    // layer is placed at `shown`, input's targets become `target` (zooming about `focus`), and a
    // glide goes on towards `glidingTo`. The widgets hear of it at once.
    void continueView(const LayerPlacement& shown, const LayerPlacement& target, const engine::Vec2& focus,
                      const std::optional<engine::Rect>& glidingTo);
    // The cursor sprite stands where the other screen's stands: the pointer stays put as this screen
    // takes the window over.
    void takePointerFrom(const Navigate2D& other);
    // Whether every widget near the view shows what it will for the view (see
    // ZUINode::showsWhatTheViewWants), the widgets not met yet counting as not.
    bool showsWhatItsViewWants() const;
    // How opaque the chrome the window shows over this screen's canvas is drawn (0 when it has none).
    float chromeOpacity() const { return chromeFade ? chromeFade->opacity() : 0.0f; }

    // --- Screens seen through this one (see ScreenPortal) ----------------------------------------
    // Registered portals hear of every view change and frame step; the ones that draw over this
    // screen draw above its canvas, below the toolbar. Not owned.
    void addPortal(ScreenPortal* portal);
    void removePortal(ScreenPortal* portal);
    std::size_t portalCount() const { return _portals.size(); }

    // --- Widgets and queues ---------------------------------------------------------------------
    // Registers the widget for view notifications: it hears of the view when something it shows
    // can change (see ZUINode), from the next frame step or view change on.
    void addWidget(ZUINode* widget);
    // A registered widget's bounds or zoom boundaries changed (see ZUINode::contentBoundsChanged).
    void widgetContentChanged(ZUINode* widget);
    // Tells the widgets added or changed since the last frame step where they stand now instead
    // of at the next step, e.g. so that a screen built from a fetched document asks for its
    // pictures in the frame it was built.
    void meetNewWidgets();
    // How far a canvas point lies from the centre of the shown view, in widths of the view.
    float viewWidthsFromCentre(const engine::Vec2& canvasPoint) const;
    // The canvas rectangle the window shows now (the content layer's current scale, unlike
    // `getViewRect`, which sizes the rectangle by `targetScale`).
    engine::Rect shownViewRect() const;
    // Widgets within one window of the view, as of the latest frame step or view change.
    std::size_t nearWidgetCount() const { return _widgetViewIndex.nearCount(); }
    // Runs on the main thread once the view has settled. Safe from any thread.
    void postTask(Task task);
    // The same for a task that also waits for its own work, told by `waitsFor` (see FrameQueues):
    // it runs once the view has settled and the work is done, whichever comes last.
    void postTask(Task task, FrameQueues::DoneMark waitsFor);
    // Runs on the main thread in the next frame, whether or not the view moves: how a response
    // that arrived reaches the scene. The scene owns the callable, and what it holds, until it has
    // run; it is destroyed right after. Safe from any thread.
    void postResponse(Task delivery);
    std::size_t pendingTaskCount() const { return _queues.pendingTaskCount(); }
    std::size_t pendingResponseCount() const { return _queues.pendingResponseCount(); }

    // Adds the toolbar (bar, buttons and side panel) to a scene built from a document.
    void createToolbar();
    // What the toolbar's keys (back, refresh, home, Escape for the panel) do on this screen.
    void setToolbarActions(ToolbarActions actions) { _toolbarActions = std::move(actions); }

    // --- Keyboard -------------------------------------------------------------------------------
    // Carries out a key's command as the keyboard listener does (see KeyCommands).
    void runKeyCommand(KeyCommand command);
    // The widget Enter or Space taps, with the ring around it; null when none has the focus.
    ZUINode* focusedWidget() const { return _keyboardFocus.focused(); }
    const KeyboardFocus& keyboardFocus() const { return _keyboardFocus; }

    // Tells pending downloads whether this scene still exists.
    engine::LifetimeToken::Watch lifetime() const { return _lifetime.watch(); }

    // --- State (read and written by the builders, the toolbar and the widgets) ------------------
    engine::Layer* contentLayer = nullptr;
    engine::Rect initialViewRect;
    engine::Color3B backgroundColor;
    std::string screenPath;
    bool isRemote = false;
    std::unique_ptr<engine::Rect> viewportLimit;
    engine::EventListenerMouse* mouseListener = nullptr;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::EventListenerTouchAllAtOnce* multiTouchListener = nullptr;
    engine::EventListenerKeyboard* keyboardListener = nullptr;
    float pinchStartDistance = 0.0f;
    float pinchStartScale = 1.0f;
    // Touch-down location of every touch currently down, by touch id, in window coordinates.
    std::map<int, engine::Vec2> activeTouches;
    engine::Vec2 dragStartTouch;
    engine::Vec2 zoomFocus;
    engine::Vec2 dragStartPosition;
    std::vector<ZUINode*> registeredWidgets;
    engine::Sprite* cursorSprite = nullptr;
    bool cursorEnabled = false;
    engine::Vec2 targetPosition;
    float targetScale = 1.0f;
    engine::Rect desiredViewRect;
    // How opaque the nodes fixed to the window (the toolbar) are drawn; shared with them, and null on
    // a screen without any. Its fades advance in this screen's frame steps.
    std::shared_ptr<HandOverFade> chromeFade;
    // Lays out the nodes fixed to the window (the toolbar) for a new visible size.
    std::function<void(const engine::Size& visible)> windowLayout;
    // Set by a screen whose canvas is laid out in fractions of the window (the showcase): lays the
    // canvas out for a new visible size. The view's centre, the view being glided to and the
    // initial view then move with the canvas, in proportion to the window.
    std::function<void(const engine::Size& visible)> canvasLayout;

    // Pulls `targetPosition` and `targetScale` inside `viewportLimit`, when one is set.
    void clampToViewportLimit();
    // Tells the widgets concerned by the view as it is now: each near widget whose zoom
    // boundaries were crossed, each widget that came near the view, and every widget that hears
    // every change.
    void notifyWidgets();

  protected:
    Navigate2D() = default;

    // Places the layer so that the window shows the rectangle, fitted, bottom-left aligned.
    void applyViewRect(const engine::Rect& rect);

  private:
    void tellPortalsViewChanged();
    // A resting loop runs a frame for the queues.
    void wakeForQueuedWork();

    FrameQueues _queues;
    ViewInput _input{*this};
    WidgetViewIndex _widgetViewIndex;
    engine::LifetimeToken _lifetime;
    KeyboardFocus _keyboardFocus;
    ToolbarActions _toolbarActions;
    // True from `animateToViewRect` until the view rests on `desiredViewRect` or a pan or zoom
    // takes over: a resize meanwhile keeps the rectangle being glided to.
    bool _glidingToDesired = false;
    std::optional<engine::Rect> _returnView;
    bool _glidingBack = false;
    std::vector<ScreenPortal*> _portals;
    // Whether entering hid the system pointer, so that leaving shows it again exactly once.
    bool _hidesSystemPointer = false;
};

}  // namespace velnorzui
