/*
 * Builds touch, mouse, keyboard and text events and passes each to the dispatcher of the current
 * director, so a director with a view must exist before input is sent. Touches have state:
 * _touches keeps one Touch object per id from its beginning to its end or cancellation, so
 * successive events of a gesture carry the same object. Mouse, key and text events are built
 * afresh for each call. The compound gestures, click and drag, are made from the single steps and
 * use touch id 0.
 */
#include "support/InputInjector.h"

#include "engine/base/Director.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"

namespace testsupport {

using engine::Director;
using engine::EventMouse;
using engine::EventTouch;
using engine::Vec2;

namespace {

void dispatchTouches(EventTouch::EventCode code, const std::vector<engine::Touch*>& touches) {
    // The event lives on the stack, so it exists just for the length of the dispatch.
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

// Mouse events carry y as the negated distance from the window's top edge.
void dispatchMouse(EventMouse::MouseEventType type, const Vec2& location, float scrollY = 0.0f) {
    EventMouse event(type);
    const float height = Director::getInstance()->getVisibleSize().height;
    // With a visible height of 640, a point at y = 600 is 40 below the top edge and is sent as 600
    // - 640 = -40.
    event.setCursorPosition(location.x, location.y - height);
    event.setScrollData(0.0f, scrollY);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

}  // namespace

// Gives up the touches that a test began but did not end or cancel.
InputInjector::~InputInjector() {
    for (auto& entry : _touches) {
        entry.second->release();
    }
}

// Returns the touch held for this id, or creates one that the map then owns. A move or an end
// without a beginning therefore still sends a touch.
engine::Touch* InputInjector::touchFor(int id) {
    auto it = _touches.find(id);
    if (it == _touches.end()) {
        it = _touches.emplace(id, new engine::Touch()).first;
    }
    return it->second;
}

void InputInjector::release(int id) {
    auto it = _touches.find(id);
    if (it != _touches.end()) {
        it->second->release();
        _touches.erase(it);
    }
}

void InputInjector::touchBegan(int id, const Vec2& location) {
    // Drops a touch left over under the same id, so a new press starts with a fresh object and no
    // positions from the earlier gesture.
    release(id);
    engine::Touch* touch = touchFor(id);
    touch->setTouchInfo(id, location);
    dispatchTouches(EventTouch::EventCode::BEGAN, {touch});
}

void InputInjector::touchMoved(int id, const Vec2& location) {
    engine::Touch* touch = touchFor(id);
    touch->setTouchInfo(id, location);
    dispatchTouches(EventTouch::EventCode::MOVED, {touch});
}

void InputInjector::touchEnded(int id, const Vec2& location) {
    engine::Touch* touch = touchFor(id);
    touch->setTouchInfo(id, location);
    dispatchTouches(EventTouch::EventCode::ENDED, {touch});
    // Comes after the dispatch, because the event still points to the touch while listeners run.
    release(id);
}

void InputInjector::touchCancelled(int id, const Vec2& location) {
    engine::Touch* touch = touchFor(id);
    touch->setTouchInfo(id, location);
    dispatchTouches(EventTouch::EventCode::CANCELLED, {touch});
    release(id);
}

void InputInjector::touchesMoved(int firstId, const Vec2& first, int secondId, const Vec2& second) {
    engine::Touch* a = touchFor(firstId);
    engine::Touch* b = touchFor(secondId);
    // Both positions are set before the one dispatch, so a listener that compares the two fingers
    // does not see one new and one old position. The ids must differ, or both entries would be the
    // same touch.
    a->setTouchInfo(firstId, first);
    b->setTouchInfo(secondId, second);
    dispatchTouches(EventTouch::EventCode::MOVED, {a, b});
}

void InputInjector::click(const Vec2& location) {
    // Each half of the click sends the touch first and then its mouse event, so touch listeners
    // have already reacted when the mouse listeners hear of it.
    touchBegan(0, location);
    dispatchMouse(EventMouse::MouseEventType::MOUSE_DOWN, location);
    touchEnded(0, location);
    dispatchMouse(EventMouse::MouseEventType::MOUSE_UP, location);
}

void InputInjector::drag(const Vec2& from, const Vec2& to) {
    touchBegan(0, from);
    // Covers the whole distance in a single move, with no points in between.
    touchMoved(0, to);
    dispatchMouse(EventMouse::MouseEventType::MOUSE_MOVE, to);
    touchEnded(0, to);
}

void InputInjector::mouseMove(const Vec2& location) {
    dispatchMouse(EventMouse::MouseEventType::MOUSE_MOVE, location);
}

void InputInjector::wheel(float scrollY, const Vec2& location) {
    dispatchMouse(EventMouse::MouseEventType::MOUSE_SCROLL, location, scrollY);
}

void InputInjector::key(engine::KeyCode key, engine::KeyModifiers modifiers) {
    keyDown(key, modifiers);
    keyUp(key, modifiers);
}

void InputInjector::text(const std::string& typed) {
    engine::EventTextInput event(typed);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void InputInjector::keyDown(engine::KeyCode key, engine::KeyModifiers modifiers, bool repeat) {
    // The second argument tells a press (true) from a release (false, in keyUp).
    engine::EventKeyboard event(key, true, modifiers, repeat);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void InputInjector::keyUp(engine::KeyCode key, engine::KeyModifiers modifiers) {
    engine::EventKeyboard event(key, false, modifiers);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

}  // namespace testsupport
