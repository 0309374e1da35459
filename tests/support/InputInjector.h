#pragma once

#include <map>
#include <string>

#include "engine/events/KeyCode.h"
#include "engine/math/Vec2.h"

namespace engine {
class Touch;
}

namespace testsupport {

// Sends input straight to the director's event dispatcher, synchronously, in window points
// (origin bottom-left), the way the desktop window layer delivers it: a left-button press is
// touch 0, followed by the mouse event.
class InputInjector {
  public:
    InputInjector() = default;
    ~InputInjector();
    InputInjector(const InputInjector&) = delete;
    InputInjector& operator=(const InputInjector&) = delete;

    void touchBegan(int id, const engine::Vec2& location);
    void touchMoved(int id, const engine::Vec2& location);
    void touchEnded(int id, const engine::Vec2& location);
    void touchCancelled(int id, const engine::Vec2& location);
    // Two touches moving in one event.
    void touchesMoved(int firstId, const engine::Vec2& first, int secondId, const engine::Vec2& second);

    // A left-button click: press and release at the same point.
    void click(const engine::Vec2& location);
    void drag(const engine::Vec2& from, const engine::Vec2& to);
    void mouseMove(const engine::Vec2& location);
    // One wheel step; negative scrollY is a step away from the user.
    void wheel(float scrollY, const engine::Vec2& location);

    // A key pressed and released with the modifiers held, as the window layer delivers it.
    void key(engine::KeyCode key, engine::KeyModifiers modifiers = engine::KeyModifiers());
    // A key held down: its press, marked as a repeat when the key was already down.
    void keyDown(engine::KeyCode key, engine::KeyModifiers modifiers = engine::KeyModifiers(),
                 bool repeat = false);
    void keyUp(engine::KeyCode key, engine::KeyModifiers modifiers = engine::KeyModifiers());
    // Typed text, as the window layer delivers it after the key presses that made it.
    void text(const std::string& typed);

  private:
    engine::Touch* touchFor(int id);
    void release(int id);

    std::map<int, engine::Touch*> _touches;
};

}  // namespace testsupport
