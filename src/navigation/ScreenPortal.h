#pragma once

namespace engine {
class Renderer;
}

namespace velnorzui {

class Navigate2D;

// Something that joins a screen to another one shown through it (a jump's screen seen inside the
// jump's target rectangle). The screens it is registered with tell it of their view changes and
// frames, and the screen it is drawn over lets it draw above its canvas, below the nodes fixed to
// the window. A portal can be registered with two screens (the one it is seen through and the one
// seen); `host` says which one speaks. A portal may unregister itself, or another, while told.
class ScreenPortal {
  public:
    virtual ~ScreenPortal() = default;

    // The host's view changed (its widgets have just been told).
    virtual void hostViewChanged(Navigate2D& host) = 0;
    // The host ran its frame step.
    virtual void hostFrame(Navigate2D& host, float deltaSeconds) = 0;
    // Draws over the host's canvas, in window points.
    virtual void drawOver(Navigate2D& host, engine::Renderer& renderer) = 0;
    // The host is being destroyed: it is not to be reached again.
    virtual void hostGone(Navigate2D& host) = 0;
};

}  // namespace velnorzui
