#include "engine/platform/Cursor.h"

#include <SDL.h>

namespace engine {

namespace {
// Like the desktop's own pointer counter: visible while 0 or more.
int displayCounter = 0;
}  // namespace

int ShowCursor(bool show) {
    displayCounter += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_ShowCursor(displayCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return displayCounter;
}

int getCursorDisplayCounter() {
    return displayCounter;
}

}  // namespace engine
