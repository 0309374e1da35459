#pragma once

namespace engine {

// Shows or hides the system pointer with a display counter: showing adds one, hiding takes one
// away, and the pointer is visible while the counter is 0 or more. Returns the new counter. The
// director's view shows or hides the pointer; a window opened later starts in the counter's state.
int ShowCursor(bool show);
int getCursorDisplayCounter();
bool isCursorShown();

}  // namespace engine
