/*
 * Keeps the flags and the single deadline that decide whether another frame runs and is drawn.
 * Requests collect until beginFrame takes them up, and frameDrawn then settles the noted change.
 * The request flag is atomic and the callback has a mutex; the other fields have no guard.
 */
#include "engine/base/FrameDemand.h"

#include <utility>

namespace engine {

void FrameDemand::requestFrame() {
    // Stored before the wake-up, so a loop that wakes at once already finds the request.
    _frameRequested.store(true, std::memory_order_release);
    wakeUp();
}

void FrameDemand::requestFrameAt(Clock::time_point when) {
    if (!_hasDeadline || when < _deadline) {
        _deadline = when;
        _hasDeadline = true;
    }
}

void FrameDemand::requestFrameIn(double seconds) {
    requestFrameAt(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0)));
}

void FrameDemand::setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> lock(_wakeUpMutex);
    _wakeUp = std::move(wakeUp);
}

void FrameDemand::wakeUp() {
    // The callback runs under this non-recursive mutex, so it must not call requestFrame, wakeUp
    // or setWakeUp itself.
    std::lock_guard<std::mutex> lock(_wakeUpMutex);
    if (_wakeUp) {
        _wakeUp();
    }
}

void FrameDemand::beginFrame(Clock::time_point now) {
    _frameRequested.store(false, std::memory_order_release);
    if (_hasDeadline && _deadline <= now) {
        _hasDeadline = false;
    }
    _redrawThisFrame = _redrawNextFrame;
    _redrawNextFrame = false;
    _changedThisFrame = false;
}

void FrameDemand::frameDrawn() {
    // Remembered before the flag is cleared, so a change already drawn still asks for the
    // following frame.
    _changedThisFrame = _changedThisFrame || _changed;
    _changed = false;
    _redrawThisFrame = false;
}

bool FrameDemand::isFrameWanted(Clock::time_point now, bool drawable) const {
    if (_redrawNextFrame || _frameRequested.load(std::memory_order_acquire) ||
        (_hasDeadline && _deadline <= now)) {
        return true;
    }
    return drawable && changedThisFrame();
}

double FrameDemand::secondsUntilFrameWanted(Clock::time_point now) const {
    if (!_hasDeadline) {
        return -1.0;
    }
    const double seconds = std::chrono::duration<double>(_deadline - now).count();
    return seconds > 0.0 ? seconds : 0.0;
}

}  // namespace engine
