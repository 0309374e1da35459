#include "engine/platform/GLState.h"

#include <atomic>

#include <epoxy/gl.h>

namespace {
// libepoxy defines glClearColor as a macro; reach GL through this before the name is freed for
// the engine's own function below.
void setContextClearColor(float red, float green, float blue, float alpha) {
    glClearColor(red, green, blue, alpha);
}
}  // namespace

#undef glClearColor

namespace engine {

namespace {
Color4F clearColor{0.0f, 0.0f, 0.0f, 1.0f};
std::atomic<bool> glContextExists{false};
std::atomic<int> maxTextureSize{0};
}  // namespace

void glClearColor(float red, float green, float blue, float alpha) {
    clearColor = {red, green, blue, alpha};
    if (glContextExists) {
        setContextClearColor(red, green, blue, alpha);
    }
}

Color4F getClearColor() {
    return clearColor;
}

bool hasGLContext() {
    return glContextExists;
}

void setHasGLContext(bool hasContext) {
    if (hasContext) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        maxTextureSize = size;
        // A new context starts with its own clear colour; give it the one the program chose.
        setContextClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    } else {
        maxTextureSize = 0;
    }
    glContextExists = hasContext;
}

int getMaxTextureSize() {
    return maxTextureSize;
}

}  // namespace engine
