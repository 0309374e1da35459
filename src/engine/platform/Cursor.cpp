#include "engine/platform/Cursor.h"

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"

namespace engine {

namespace {
// Like the desktop's own pointer counter: visible while 0 or more.
int displayCounter = 0;
}  // namespace

int ShowCursor(bool show) {
    displayCounter += show ? 1 : -1;
    Director* director = Director::peekInstance();
    if (director != nullptr && director->getOpenGLView() != nullptr) {
        director->getOpenGLView()->showSystemCursor(isCursorShown());
    }
    return displayCounter;
}

int getCursorDisplayCounter() {
    return displayCounter;
}

bool isCursorShown() {
    return displayCounter >= 0;
}

}  // namespace engine
