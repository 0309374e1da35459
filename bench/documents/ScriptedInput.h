#pragma once

#include <cstdint>

#include "FrameStatistics.h"

namespace bench {

// The same pan and wheel zoom for every measured program, as real SDL input events put into the
// window's event queue, one frame's worth at a time: the program reads them exactly as it reads a
// mouse. One pass: a rest, a drag of (-300, -200) window points over a second and its glide out,
// the drag back, eight wheel steps in (the image sequences cross to their finer pictures) and
// eight steps out, each followed by its glide. Window points here are SDL's, from the top-left.
class ScriptedInput {
  public:
    static constexpr int kFramesPerPass = 344;

    ScriptedInput(std::uint32_t windowId, int passes) : _windowId(windowId), _passes(passes) {}

    // Pushes the events of the next frame; false once every pass is done.
    bool pushNextFrame();
    // What the frame pushed last belongs to: a drag, its glide, wheel steps and their glide.
    Motion motion() const { return _motion; }

    // One wheel event of `steps` (positive: away from the user) over the window point (x, y).
    static void pushWheelAt(std::uint32_t windowId, int steps, int x, int y);

  private:
    void pushMotion(int x, int y, bool leftHeld) const;
    void pushButton(int x, int y, bool pressed) const;
    void pushWheel(int steps) const;
    // A drag from (x0, y0) to (x1, y1) spread over `frames` frames; `step` counts from 0.
    void dragStep(int step, int frames, int x0, int y0, int x1, int y1) const;

    std::uint32_t _windowId;
    int _passes;
    int _frame = 0;
    Motion _motion = Motion::REST;
};

}  // namespace bench
