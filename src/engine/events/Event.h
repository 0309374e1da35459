#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/events/KeyCode.h"

namespace engine {

class Touch;

class Event {
  public:
    enum class Type { TOUCH, MOUSE, KEYBOARD, TEXT_INPUT };

    explicit Event(Type type) : _type(type) {}
    virtual ~Event() = default;

    Type getType() const { return _type; }
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

  private:
    Type _type;
    bool _stopped = false;
};

class EventTouch : public Event {
  public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };

    EventTouch() : Event(Type::TOUCH) {}

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode code) { _eventCode = code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

  private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

// A mouse event. Cursor coordinates are as the desktop window layer reports them: x from the
// window's left edge, y the negated distance from the window's top edge.
class EventMouse : public Event {
  public:
    enum class MouseEventType { MOUSE_DOWN, MOUSE_UP, MOUSE_MOVE, MOUSE_SCROLL };
    enum class MouseButton { NONE = -1, LEFT = 0, RIGHT = 1, MIDDLE = 2 };

    explicit EventMouse(MouseEventType mouseEventType)
        : Event(Type::MOUSE), _mouseEventType(mouseEventType) {}

    MouseEventType getMouseEventType() const { return _mouseEventType; }
    void setCursorPosition(float x, float y) {
        _cursorX = x;
        _cursorY = y;
    }
    float getCursorX() const { return _cursorX; }
    float getCursorY() const { return _cursorY; }
    // Negative for a wheel step away from the user.
    void setScrollData(float scrollX, float scrollY) {
        _scrollX = scrollX;
        _scrollY = scrollY;
    }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }
    void setMouseButton(MouseButton button) { _button = button; }
    MouseButton getMouseButton() const { return _button; }

  private:
    MouseEventType _mouseEventType;
    float _cursorX = 0.0f;
    float _cursorY = 0.0f;
    float _scrollX = 0.0f;
    float _scrollY = 0.0f;
    MouseButton _button = MouseButton::NONE;
};

// A key going down (again, while held, when `isRepeat`) or up. The key is named by the engine's own
// code, as the keyboard layout labels it, with the modifiers held at that moment.
class EventKeyboard : public Event {
  public:
    using KeyCode = engine::KeyCode;

    EventKeyboard(KeyCode keyCode, bool isPressed, KeyModifiers modifiers = KeyModifiers(),
                  bool isRepeat = false)
        : Event(Type::KEYBOARD),
          _keyCode(keyCode),
          _isPressed(isPressed),
          _modifiers(modifiers),
          _isRepeat(isRepeat) {}

    KeyCode getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }
    KeyModifiers getModifiers() const { return _modifiers; }
    bool isRepeat() const { return _isRepeat; }

  private:
    KeyCode _keyCode;
    bool _isPressed;
    KeyModifiers _modifiers;
    bool _isRepeat;
};

// Text typed or composed on the keyboard, in UTF-8, as the window system delivers it after the
// key presses that made it. It goes to keyboard listeners (`onTextInput`), latest-drawn first.
class EventTextInput : public Event {
  public:
    explicit EventTextInput(std::string text) : Event(Type::TEXT_INPUT), _text(std::move(text)) {}

    const std::string& getText() const { return _text; }

  private:
    std::string _text;
};

}  // namespace engine
