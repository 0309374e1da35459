/*
 * Keeps a signed counter in the engine's display state and derives the pointer's visibility from
 * it. Hides nest: from 0, two hides give -2, and one show leaves the pointer hidden at -1.
 */
#include "engine/platform/Cursor.h"

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/platform/GLView.h"

namespace engine {

int ShowCursor(bool show) {
    Engine& engine = Engine::get();
    int& counter = engine.display().cursorDisplayCounter;
    counter += show ? 1 : -1;
    Director* director = engine.peekDirector();
    if (director != nullptr && director->getOpenGLView() != nullptr) {
        director->getOpenGLView()->showSystemCursor(isCursorShown());
    }
    return counter;
}

int getCursorDisplayCounter() {
    return Engine::get().display().cursorDisplayCounter;
}

bool isCursorShown() {
    return getCursorDisplayCounter() >= 0;
}

}  // namespace engine
