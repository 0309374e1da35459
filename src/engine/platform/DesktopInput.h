#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/events/KeyCode.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

namespace engine {

class Touch;

// Turns desktop window input into engine events and dispatches them through the director's event
// dispatcher. Window coordinates here are SDL's: pixels from the top-left corner.
//   - The left button is touch id 0 (began, moved while held, ended), followed by the matching
//     mouse event; other buttons give mouse events only.
//   - Every pointer move is a mouse-move event, button held or not.
//   - Each wheel step is one scroll event; a step away from the user is negative. Precise
//     (trackpad) deltas are accumulated and one event is sent per whole step, so a trackpad never
//     zooms faster than a wheel.
//   - Touch-screen fingers are touches with ids of their own (the smallest free id from 1 up),
//     never also a mouse press.
//   - Each key going down or up is one keyboard event; a key held down repeats as presses marked
//     as repeats; the text the keys make follows as one text-input event.
// Mouse events report y as the negated distance from the window's top edge; touches report window
// points with the origin at the bottom-left.
class DesktopInput {
  public:
    explicit DesktopInput(const Size& visibleSize);
    ~DesktopInput();
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    enum class Button { LEFT, RIGHT, MIDDLE };

    void mouseButton(Button button, bool pressed, float x, float y);
    void mouseMotion(float x, float y);
    // Wheel movement in steps; positive is away from the user (SDL's convention).
    void mouseWheel(float preciseSteps);
    // Finger positions are in pixels from the top-left corner.
    void fingerDown(long long fingerId, float x, float y);
    void fingerMotion(long long fingerId, float x, float y);
    void fingerUp(long long fingerId, float x, float y);
    // Ends every touch still down as cancelled (the window lost focus).
    void cancelAllTouches();
    // A key already translated into the engine's codes; `repeat` when the key is held down.
    void keyPressed(KeyCode key, KeyModifiers modifiers, bool repeat);
    void keyReleased(KeyCode key, KeyModifiers modifiers);
    // Text the keyboard produced (UTF-8), after the presses that made it.
    void textEntered(const std::string& text);
    // The window was resized: later positions are turned into window points of the new size.
    void setVisibleSize(const Size& visibleSize) { _visibleSize = visibleSize; }

  private:
    Vec2 toWindowPoint(float x, float y) const;
    void dispatchTouch(int code, Touch* touch);
    void dispatchMouse(int type, float x, float y, int button, float scrollY);
    // The smallest touch id from 1 up that no finger holds.
    int freeFingerTouchId() const;

    Size _visibleSize;
    Vec2 _mousePosition;
    Touch* _mouseTouch = nullptr;
    std::map<long long, Touch*> _fingers;
    float _wheelRemainder = 0.0f;
};

}  // namespace engine
