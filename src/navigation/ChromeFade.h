#pragma once

namespace velnorzui {

// How opaque the nodes a screen fixes to the window over its canvas (its chrome: the toolbar's
// bar and side panel) are drawn. A screen that takes the window over by zooming alone from one
// with less chrome does not let its own cut in: it fades in from the opacity the other one showed,
// over kSeconds after the hand-over; left by zooming out for one with less, it fades out over
// the screen that took the window back. A value: time is passed in.
class ChromeFade {
  public:
    static constexpr float kSeconds = 0.25f;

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
