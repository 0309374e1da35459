/*
 * Translates raw window input into touch, mouse, keyboard and text events and sends each one
 * synchronously through the director's dispatcher. Touches are objects that live from press to
 * release: the left button's in one member, the fingers' in a map keyed by device id, each holding
 * a reference that is released when the touch ends. Since listeners run during the dispatch and
 * may call back in, a touch that is ending leaves the member or the map before its last event goes
 * out.
 */
#include "engine/platform/DesktopInput.h"

#include <cmath>
#include <vector>

#include "engine/base/Director.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"

namespace engine {

namespace {

constexpr int kMouseTouchId = 0;
// Precise wheel deltas that add up to a whole step within float rounding count as that step.
constexpr float kWheelStepTolerance = 1.0e-4f;
// A corrupt or absurd wheel delta must not flood the frame with events.
constexpr int kMostWheelStepsPerEvent = 100;

EventMouse::MouseButton toMouseButton(DesktopInput::Button button) {
    switch (button) {
        case DesktopInput::Button::LEFT:
            return EventMouse::MouseButton::LEFT;
        case DesktopInput::Button::RIGHT:
            return EventMouse::MouseButton::RIGHT;
        case DesktopInput::Button::MIDDLE:
            return EventMouse::MouseButton::MIDDLE;
    }
    return EventMouse::MouseButton::NONE;
}

// Delivery happens before this returns, so the callers can build their events on the stack. The
// change is noted first, even if no listener takes the event.
void dispatch(Event& event) {
    Director* director = Director::getInstance();
    // The frame that reads input draws its answer.
    director->getFrameDemand().noteChange();
    director->getEventDispatcher()->dispatchEvent(&event);
}

}  // namespace

DesktopInput::DesktopInput(const Size& visibleSize) : _visibleSize(visibleSize) {}

// Drops the references still held without sending any ended or cancelled event.
DesktopInput::~DesktopInput() {
    if (_mouseTouch != nullptr) {
        _mouseTouch->release();
    }
    for (auto& finger : _fingers) {
        finger.second->release();
    }
}

// Flips y from top-down to bottom-up: in a window 600 high, y = 150 becomes 450. The height is the
// one set last, so a resize has to arrive before the positions that depend on it.
Vec2 DesktopInput::toWindowPoint(float x, float y) const {
    return {x, _visibleSize.height - y};
}

void DesktopInput::dispatchTouch(int code, Touch* touch) {
    // A listener may cancel every touch while this one is being delivered; keep it alive.
    touch->retain();
    EventTouch event;
    event.setEventCode(static_cast<EventTouch::EventCode>(code));
    event.setTouches({touch});
    dispatch(event);
    touch->release();
}

// Negates y without adding the height, unlike touches: 150 pixels below the top edge is reported
// as -150.
void DesktopInput::dispatchMouse(int type, float x, float y, int button, float scrollY) {
    EventMouse event(static_cast<EventMouse::MouseEventType>(type));
    event.setCursorPosition(x, -y);
    event.setMouseButton(static_cast<EventMouse::MouseButton>(button));
    event.setScrollData(0.0f, scrollY);
    dispatch(event);
}

// [SECTION] Mouse ------------------------------------------------------------------------------------

void DesktopInput::mouseButton(Button button, bool pressed, float x, float y) {
    _mousePosition = Vec2(x, y);
    if (button == Button::LEFT) {
        if (pressed) {
            if (_mouseTouch != nullptr) {
                // A press without the release in between (the release went to another window):
                // finish the old touch so listeners never see two touches with id 0.
                Touch* stale = _mouseTouch;
                // The member is emptied before the dispatch, so a listener that calls
                // cancelAllTouches cannot release this touch a second time. The stale touch ends
                // at its last known position, not at the new press.
                _mouseTouch = nullptr;
                dispatchTouch(static_cast<int>(EventTouch::EventCode::ENDED), stale);
                stale->release();
            }
            _mouseTouch = new Touch();
            _mouseTouch->setTouchInfo(kMouseTouchId, toWindowPoint(x, y));
            dispatchTouch(static_cast<int>(EventTouch::EventCode::BEGAN), _mouseTouch);
        } else if (_mouseTouch != nullptr) {
            // The local pointer takes over the member's reference, which is given up after the
            // ended event. A release with no touch held, for example after a cancel, sends just
            // the mouse event.
            Touch* touch = _mouseTouch;
            _mouseTouch = nullptr;
            touch->setTouchInfo(kMouseTouchId, toWindowPoint(x, y));
            dispatchTouch(static_cast<int>(EventTouch::EventCode::ENDED), touch);
            touch->release();
        }
    }
    const auto type = pressed ? EventMouse::MouseEventType::MOUSE_DOWN : EventMouse::MouseEventType::MOUSE_UP;
    dispatchMouse(static_cast<int>(type), x, y, static_cast<int>(toMouseButton(button)), 0.0f);
}

void DesktopInput::mouseMotion(float x, float y) {
    _mousePosition = Vec2(x, y);
    if (_mouseTouch != nullptr) {
        _mouseTouch->setTouchInfo(kMouseTouchId, toWindowPoint(x, y));
        dispatchTouch(static_cast<int>(EventTouch::EventCode::MOVED), _mouseTouch);
    }
    dispatchMouse(static_cast<int>(EventMouse::MouseEventType::MOUSE_MOVE), x, y,
                  static_cast<int>(EventMouse::MouseButton::NONE), 0.0f);
}

void DesktopInput::mouseWheel(float preciseSteps) {
    // A NaN added to the remainder would stay there and make each later comparison false, so the
    // wheel would stop working for good.
    if (!std::isfinite(preciseSteps)) {
        return;
    }
    // Fractions carry over between calls: three deltas of 0.4 reach 1.2 on the third, which sends
    // one step and leaves about 0.2. A delta the other way first uses up what is left.
    _wheelRemainder += preciseSteps;
    int steps = 0;
    // At most one of the two loops runs for a given delta. The cap also ends the loop for values
    // so large that subtracting 1 no longer changes the float.
    while (_wheelRemainder >= 1.0f - kWheelStepTolerance && steps < kMostWheelStepsPerEvent) {
        _wheelRemainder -= 1.0f;
        ++steps;
    }
    while (_wheelRemainder <= -1.0f + kWheelStepTolerance && steps > -kMostWheelStepsPerEvent) {
        _wheelRemainder += 1.0f;
        --steps;
    }
    // With a delta of 250 the loop stops after 100 steps with 150 left, which is cleared here. A
    // normal leftover is below one step and is kept.
    if (std::fabs(_wheelRemainder) >= 1.0f) {
        _wheelRemainder = 0.0f;  // what the cap cut off is dropped, not saved for later frames
    }
    // Away from the user (positive here) is a negative scroll for listeners.
    const float scrollY = steps > 0 ? -1.0f : 1.0f;
    // Wheel input carries no position of its own, so the events use the one from the last button
    // or motion call.
    for (int i = 0; i < std::abs(steps); ++i) {
        dispatchMouse(static_cast<int>(EventMouse::MouseEventType::MOUSE_SCROLL), _mousePosition.x,
                      _mousePosition.y, static_cast<int>(EventMouse::MouseButton::NONE), scrollY);
    }
}

// [SECTION] Fingers ----------------------------------------------------------------------------------

int DesktopInput::freeFingerTouchId() const {
    // The map is ordered by device id, not touch id, so each hit restarts the scan with the next
    // candidate. With ids 1 and 3 held, 1 is rejected and 2 is returned.
    int id = 1;
    bool taken = true;
    while (taken) {
        taken = false;
        for (const auto& finger : _fingers) {
            if (finger.second->getID() == id) {
                taken = true;
                ++id;
                break;
            }
        }
    }
    return id;
}

void DesktopInput::fingerDown(long long fingerId, float x, float y) {
    const auto existing = _fingers.find(fingerId);
    if (existing != _fingers.end()) {
        // The device reused a finger id whose lift we never saw.
        Touch* stale = existing->second;
        // Erased before the dispatch, which also frees its touch id: the new touch below may get
        // the same id, after listeners have seen the old one end.
        _fingers.erase(existing);
        dispatchTouch(static_cast<int>(EventTouch::EventCode::ENDED), stale);
        stale->release();
    }
    auto* touch = new Touch();
    touch->setTouchInfo(freeFingerTouchId(), toWindowPoint(x, y));
    // The map takes over the reference made by new. The id was chosen before this insertion, so
    // the scan did not meet the new touch itself.
    _fingers.emplace(fingerId, touch);
    dispatchTouch(static_cast<int>(EventTouch::EventCode::BEGAN), touch);
}

void DesktopInput::fingerMotion(long long fingerId, float x, float y) {
    const auto it = _fingers.find(fingerId);
    // Motion of an unknown finger is ignored, as happens for one still on the screen after
    // cancelAllTouches emptied the map.
    if (it == _fingers.end()) {
        return;
    }
    Touch* touch = it->second;
    touch->setTouchInfo(touch->getID(), toWindowPoint(x, y));
    dispatchTouch(static_cast<int>(EventTouch::EventCode::MOVED), touch);
}

void DesktopInput::fingerUp(long long fingerId, float x, float y) {
    const auto it = _fingers.find(fingerId);
    if (it == _fingers.end()) {
        return;
    }
    Touch* touch = it->second;
    _fingers.erase(it);
    touch->setTouchInfo(touch->getID(), toWindowPoint(x, y));
    dispatchTouch(static_cast<int>(EventTouch::EventCode::ENDED), touch);
    touch->release();
}

void DesktopInput::cancelAllTouches() {
    // The references move into this list and the member and map are emptied before listeners run,
    // so a nested call finds nothing to cancel. All touches go out in one event and are released
    // after it.
    std::vector<Touch*> touches;
    if (_mouseTouch != nullptr) {
        touches.push_back(_mouseTouch);
        _mouseTouch = nullptr;
    }
    for (auto& finger : _fingers) {
        touches.push_back(finger.second);
    }
    _fingers.clear();
    if (touches.empty()) {
        return;
    }
    EventTouch event;
    event.setEventCode(EventTouch::EventCode::CANCELLED);
    event.setTouches(touches);
    dispatch(event);
    for (Touch* touch : touches) {
        touch->release();
    }
}

// [SECTION] Keys -------------------------------------------------------------------------------------

void DesktopInput::keyPressed(KeyCode key, KeyModifiers modifiers, bool repeat) {
    // Keys without an engine code send nothing; any text they make still arrives through
    // textEntered.
    if (key == KeyCode::KEY_NONE) {
        return;
    }
    EventKeyboard event(key, true, modifiers, repeat);
    dispatch(event);
}

void DesktopInput::textEntered(const std::string& text) {
    if (text.empty()) {
        return;
    }
    EventTextInput event(text);
    dispatch(event);
}

void DesktopInput::keyReleased(KeyCode key, KeyModifiers modifiers) {
    if (key == KeyCode::KEY_NONE) {
        return;
    }
    EventKeyboard event(key, false, modifiers);
    dispatch(event);
}

}  // namespace engine
