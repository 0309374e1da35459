#pragma once

namespace engine {

// Shows or hides the system pointer with a display counter: showing adds one, hiding takes one
// away, and the pointer is visible while the counter is 0 or more. Returns the new counter.
int ShowCursor(bool show);
int getCursorDisplayCounter();

}  // namespace engine
