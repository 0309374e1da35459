#include "engine/platform/GLState.h"

#include <atomic>

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"

namespace engine {

namespace {
Color4F clearColor{0.0f, 0.0f, 0.0f, 1.0f};
std::atomic<bool> glContextExists{false};
std::atomic<int> maxTextureSize{0};
}  // namespace

void glClearColor(float red, float green, float blue, float alpha) {
    clearColor = {red, green, blue, alpha};
    Director* director = Director::peekInstance();
    if (director != nullptr) {
        director->getFrameDemand().noteChange();
        if (director->getOpenGLView() != nullptr) {
            director->getOpenGLView()->applyClearColor(clearColor);
        }
    }
}

Color4F getClearColor() {
    return clearColor;
}

bool hasGLContext() {
    return glContextExists;
}

void setHasGLContext(bool hasContext, int contextMaxTextureSize) {
    maxTextureSize = hasContext ? contextMaxTextureSize : 0;
    glContextExists = hasContext;
}

int getMaxTextureSize() {
    return maxTextureSize;
}

}  // namespace engine
