#pragma once

#include <functional>
#include <optional>

#include "engine/math/Rect.h"
#include "engine/renderer/ClippingRenderer.h"
#include "navigation/HandOverFade.h"
#include "navigation/ScreenMapping.h"
#include "navigation/ScreenPortal.h"
#include "navigation/SeamlessZoom.h"

namespace velnorzui {

class Navigate2D;

// A jump's screen (the child) seen through the jump's target rectangle on the screen it sits on
// (the parent), and the way into it and out of it by zooming alone.
//
// While previewing, the child's view is the parent's view seen through the mapping (see
// ScreenMapping), so its widgets ask for what that view shows, and its canvas is drawn clipped to
// the target rectangle over the parent's canvas, fading in as the rectangle grows. Once the
// parent's view lies inside the target rectangle (the preview has faded in by then), the child becomes the
// current screen (pushed on the history) with the view that draws what the parent drew, the zoom on its way
// going on; the parent will glide back to the view it had before the preview appeared. When the entered child
// is zoomed out until its initial view fills less than about half the window, it hands its view back to the
// parent the same way and is popped, and is seen through the jump again.
//
// The owner (the jump) keeps the preview and is told when it is no longer wanted (the target
// rectangle left the view or shrank): it then destroys it. The preview keeps the child alive.
class JumpPreview : public ScreenPortal {
  public:
    struct Hooks {
        // The target rectangle in the parent's canvas, as it is now.
        std::function<engine::Rect()> target;
        // The child became the current screen.
        std::function<void()> entered;
        // The child was zoomed out of and taken off the history.
        std::function<void(Navigate2D& child)> left;
        // The preview is out of the view: the owner may destroy it from here.
        std::function<void()> unwanted;
    };
    enum class State { Previewing, Entered };

    // `returnView` is where the parent glides back to when the child is left by back (the view
    // before a tap, which is then on its way); without one, back leaves the target at about a
    // quarter of the window, where zooming began to see through it.
    JumpPreview(Navigate2D& parent, Navigate2D& child, Hooks hooks, State state,
                std::optional<engine::Rect> returnView);
    ~JumpPreview() override;
    JumpPreview(const JumpPreview&) = delete;
    JumpPreview& operator=(const JumpPreview&) = delete;

    Navigate2D* child() const { return _child; }
    State state() const { return _state; }
    float opacity() const { return _opacity; }
    // A tap on the jump: its glide is on its way to the target (and may enter the child).
    void setReturnView(const engine::Rect& view) {
        _returnView = view;
        _tapOnItsWay = true;
    }

    // Opens the child as a tap opens a screen: on top of the parent, at its initial view.
    void enterAtInitialView();

    void hostViewChanged(Navigate2D& host) override;
    void hostFrame(Navigate2D& host, float deltaSeconds) override;
    void drawOver(Navigate2D& host, engine::Renderer& renderer) override;
    void hostGone(Navigate2D& host) override;

  private:
    std::optional<ScreenMapping> mapping() const;
    // The child's view follows the parent's, still (the parent's motion carries it).
    void followParent();
    void updateOpacity();
    void enterFromZoom();
    void leaveByZoom();
    void drawLeftChrome(engine::Renderer& renderer, const engine::Rect& window);
    void drawChildCanvas(engine::Renderer& renderer, const engine::Rect& clip, float opacity);

    Navigate2D* _parent;
    Navigate2D* _child;
    Hooks _hooks;
    State _state;
    std::optional<engine::Rect> _returnView;
    // A screen entered at the end of a tap's glide shows its toolbar at once, as one a tap opens.
    bool _tapOnItsWay = false;
    float _opacity = 0.0f;
    PreviewFade _fade = PreviewFade::ZoomingIn;
    PreviewFadeIn _fadeIn;
    // Left by zooming out, the child's canvas around the target fades out over the parent's.
    HandOverFade _surround = HandOverFade::transparent();
    engine::ClippingRenderer _clipper;
};

}  // namespace velnorzui
