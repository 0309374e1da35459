/*
 * Sets up the window, frame pace and widget factories for a measured program, and ends its loop
 * through SDL's quit event.
 */
#include "ProgramWindow.h"

#include <SDL.h>

#include "app/WidgetRegistration.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"

namespace bench {

bool openProgramWindow() {
    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = engine::GLView::create("velnorzui Test");
    // Without a view, the director is not configured and no factory is registered.
    if (view == nullptr) {
        return false;
    }
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0 / 60);
    velnorzui::registerWidgetFactories();
    return true;
}

void endTheLoop() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

}  // namespace bench
