#pragma once

#include <atomic>

#include "engine/math/Color.h"

namespace engine {

// What the engine keeps for the window whether or not one is open: the colour it is cleared to,
// the system pointer's display counter, and what its GL context can do (read from any thread).
// Owned by the engine object; see GLState.h and Cursor.h for the calls that use it.
struct DisplayState {
    Color4F clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    // Like the desktop's own pointer counter: visible while 0 or more.
    int cursorDisplayCounter = 0;
    std::atomic<bool> glContextExists{false};
    std::atomic<int> maxTextureSize{0};
};

}  // namespace engine
