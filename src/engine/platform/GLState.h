#pragma once

#include "engine/math/Color.h"

namespace engine {

// The colour the window is cleared to at the start of each frame. Keeps the value and hands it to
// the director's view, which sets it on its GL context when it has one (a window opened later
// starts with it too).
void glClearColor(float red, float green, float blue, float alpha);
Color4F getClearColor();

// True while a real window's GL context exists. May be asked from any thread.
bool hasGLContext();
// Called by the window on the main thread when its context was made (with the context's
// GL_MAX_TEXTURE_SIZE) and before it goes.
void setHasGLContext(bool hasContext, int maxTextureSize = 0);
// GL_MAX_TEXTURE_SIZE of the context, read once when it was made (0 without a context), so that
// images can be checked against it on any thread.
int getMaxTextureSize();

}  // namespace engine
