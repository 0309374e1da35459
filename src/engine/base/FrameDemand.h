#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace engine {

// Whether the next frame must be run and whether it must be drawn, so that a window whose picture
// does not change costs nothing. What changes the picture (a node moved, a texture arrived, input)
// notes a change; a frame draws only when one was noted since the last draw, and the loop runs
// frames only while changes keep coming, work is waiting or a wake-up time has come. Everything
// here is main-thread only except `requestFrame`, which other threads call once they have handed
// work over, and which wakes a loop that is waiting for events.
class FrameDemand {
  public:
    using Clock = std::chrono::steady_clock;

    FrameDemand() = default;
    FrameDemand(const FrameDemand&) = delete;
    FrameDemand& operator=(const FrameDemand&) = delete;

    // The picture changed: the next draw shows it, and the frame after this one runs too, for
    // motion that goes on from frame to frame.
    void noteChange() { _changed = true; }
    // The next frame is drawn even if nothing changes meanwhile (text waiting for a frame's budget
    // or for the view to hold still draws itself then).
    void requestRedraw() { _redrawNextFrame = true; }
    // Any thread: the next frame runs, and a loop waiting for events wakes.
    void requestFrame();
    // A frame runs no later than `when` (a notice that starts to fade then).
    void requestFrameAt(Clock::time_point when);
    void requestFrameIn(double seconds);
    // Called with the loop's wake-up (any thread); null for none.
    void setWakeUp(std::function<void()> wakeUp);
    void wakeUp();

    // --- For the director's frame -------------------------------------------------------------
    // The start of a frame: what was asked for until now is taken up by it.
    void beginFrame(Clock::time_point now);
    bool isDrawWanted() const { return _changed || _redrawThisFrame; }
    // The frame was drawn: what changed until now is on the screen.
    void frameDrawn();
    // Whether a change was noted in the frame that is ending, before or without a draw.
    bool changedThisFrame() const { return _changedThisFrame || _changed; }
    // True when something already asks for the next frame (see above); `drawable` is false while
    // the window is hidden, when changes alone do not.
    bool isFrameWanted(Clock::time_point now, bool drawable) const;
    // How long the loop may wait for events before a frame is due; negative for no limit.
    double secondsUntilFrameWanted(Clock::time_point now) const;

  private:
    bool _changed = true;
    bool _changedThisFrame = false;
    bool _redrawNextFrame = false;
    bool _redrawThisFrame = false;
    std::atomic<bool> _frameRequested{false};
    bool _hasDeadline = false;
    Clock::time_point _deadline;
    std::mutex _wakeUpMutex;
    std::function<void()> _wakeUp;
};

}  // namespace engine
