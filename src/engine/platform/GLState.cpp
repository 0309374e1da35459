/*
 * Keeps the clear colour and the GL context's limits in the current engine's DisplayState, where
 * they outlast any one view; the context queries answer false or 0 when no engine exists.
 */
#include "engine/platform/GLState.h"

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/platform/GLView.h"

namespace engine {

void glClearColor(float red, float green, float blue, float alpha) {
    Engine& engine = Engine::get();
    engine.display().clearColor = {red, green, blue, alpha};
    Director* director = engine.peekDirector();
    if (director != nullptr) {
        director->getFrameDemand().noteChange();
        if (director->getOpenGLView() != nullptr) {
            director->getOpenGLView()->applyClearColor(engine.display().clearColor);
        }
    }
}

Color4F getClearColor() {
    return Engine::get().display().clearColor;
}

bool hasGLContext() {
    Engine* engine = Engine::peek();
    return engine != nullptr && engine->display().glContextExists;
}

void setHasGLContext(bool hasContext, int contextMaxTextureSize) {
    DisplayState& display = Engine::get().display();
    // The size is stored before the flag, so a thread that sees a new context's flag also finds
    // its size; on teardown the size drops to 0 first.
    display.maxTextureSize = hasContext ? contextMaxTextureSize : 0;
    display.glContextExists = hasContext;
}

int getMaxTextureSize() {
    Engine* engine = Engine::peek();
    return engine != nullptr ? engine->display().maxTextureSize.load() : 0;
}

}  // namespace engine
