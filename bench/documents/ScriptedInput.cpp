/*
 * Plays a fixed pan and zoom as SDL mouse events, one frame's share per call. `pushNextFrame`
 * turns its frame counter into a place within the pass and hands drags to `dragStep` and wheel
 * steps to `pushWheel`; rests and glides push nothing, which leaves the measured program to move
 * on its own. The phase lengths must add up to `kFramesPerPass`: 20 + 2 * (60 + 30) + 2 * (8 * 4 +
 * 40) = 344.
 */
#include "ScriptedInput.h"

#include <SDL.h>

#include <initializer_list>

namespace bench {

namespace {

constexpr int kCentreX = 480;
constexpr int kCentreY = 320;
constexpr int kPanX = -300;
constexpr int kPanY = -200;

// The phases of one pass, in frames.
constexpr int kRest = 20;
constexpr int kDrag = 60;
constexpr int kGlide = 30;
constexpr int kWheelSteps = 8;
constexpr int kFramesPerWheelStep = 4;
constexpr int kZoomSettle = 40;

}  // namespace

void ScriptedInput::pushMotion(int x, int y, bool leftHeld) const {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = _windowId;
    event.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void ScriptedInput::pushButton(int x, int y, bool pressed) const {
    SDL_Event event{};
    event.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = _windowId;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

void ScriptedInput::pushWheel(int steps) const {
    pushWheelAt(_windowId, steps, kCentreX, kCentreY);
}

void ScriptedInput::pushWheelAt(std::uint32_t windowId, int steps, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = windowId;
    event.wheel.y = steps;
    event.wheel.preciseY = static_cast<float>(steps);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    SDL_PushEvent(&event);
}

void ScriptedInput::dragStep(int step, int frames, int x0, int y0, int x1, int y1) const {
    if (step == 0) {
        pushMotion(x0, y0, false);
        pushButton(x0, y0, true);
        return;
    }
    // Multiplied before dividing, so the last step lands exactly on the end: from 480 to 180 in 60
    // frames, step 1 gives 480 - 300 / 59 = 475 and step 59 gives 180. `frames` must be at least
    // 2.
    const int x = x0 + (x1 - x0) * step / (frames - 1);
    const int y = y0 + (y1 - y0) * step / (frames - 1);
    pushMotion(x, y, true);
    if (step == frames - 1) {
        pushButton(x, y, false);
    }
}

bool ScriptedInput::pushNextFrame() {
    _motion = Motion::REST;
    if (_frame >= kFramesPerPass * _passes) {
        return false;
    }
    int t = _frame % kFramesPerPass;
    ++_frame;
    const int endX = kCentreX + kPanX;
    const int endY = kCentreY + kPanY;
    // From here `t` counts from the start of the current phase, and a negative value means the
    // frame fell inside the phase just subtracted. Frame 100 becomes 80, past the 60 of the drag,
    // then 80 - 90 = -10: the first glide.
    if ((t -= kRest) < 0) {
        return true;
    }
    for (const bool back : {false, true}) {
        _motion = Motion::DRAG;
        if (t < kDrag) {
            if (back) {
                dragStep(t, kDrag, endX, endY, kCentreX, kCentreY);
            } else {
                dragStep(t, kDrag, kCentreX, kCentreY, endX, endY);
            }
            return true;
        }
        _motion = Motion::PAN;
        if ((t -= kDrag + kGlide) < 0) {
            return true;
        }
    }
    _motion = Motion::ZOOM;
    for (const int direction : {1, -1}) {  // away from the user zooms in, towards zooms out
        if (t < kWheelSteps * kFramesPerWheelStep) {
            if (t == 0) {
                pushMotion(kCentreX, kCentreY, false);
            }
            if (t % kFramesPerWheelStep == 0) {
                pushWheel(direction);
            }
            return true;
        }
        if ((t -= kWheelSteps * kFramesPerWheelStep + kZoomSettle) < 0) {
            return true;
        }
    }
    // Not reached while the phases fill the pass: its last frame, 343, leaves the loop above at 71
    // - 72 = -1.
    return true;
}

}  // namespace bench
