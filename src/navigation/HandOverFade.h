#pragma once

namespace velnorzui {

// How opaque something is drawn that differs between two screens when one takes the window over
// from the other by zooming alone, so that it does not cut in or out at the hand-over: the chrome a
// screen fixes to the window over its canvas (the toolbar's bar and side panel) fades in from the
// opacity the other screen's showed, over kSeconds after the hand-over, and out over the screen
// that took the window back; the canvas a screen left by zooming out showed around its first view
// fades out over the screen it was entered from. A value: time is passed in.
class HandOverFade {
  public:
    static constexpr float kSeconds = 0.25f;

    // At rest and transparent (a fade starts opaque and at rest otherwise).
    static HandOverFade transparent() {
        HandOverFade fade;
        fade._opacity = 0.0f;
        return fade;
    }

    // From `opacity` (that of the chrome the window showed until now) to opaque.
    void fadeInFrom(float opacity);
    // From where it is to transparent.
    void fadeOut();
    // Opaque, any fade forgotten (a screen opened by a tap shows its chrome as it enters).
    void showAtOnce();
    // Moves a fade on by `deltaSeconds`; true while it runs (the window is to be drawn again). The
    // first step after a fade begins leaves the opacity where it starts, so that the first frame
    // drawn after a hand-over shows what the frame before it showed, whichever step the hand-over
    // came in.
    bool advance(float deltaSeconds);

    float opacity() const { return _opacity; }
    bool isFading() const { return _direction != Direction::None; }

  private:
    enum class Direction { None, In, Out };

    float _opacity = 1.0f;
    Direction _direction = Direction::None;
    bool _startShown = false;
};

}  // namespace velnorzui
