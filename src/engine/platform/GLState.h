#pragma once

#include "engine/math/Color.h"

namespace engine {

// The colour the window is cleared to at the start of each frame. Sets the GL clear colour
// (glClearColor) when a GL context is current, and keeps the value either way.
void glClearColor(float red, float green, float blue, float alpha);
Color4F getClearColor();

// True while a real window's GL context exists. May be asked from any thread.
bool hasGLContext();
// Called by the window on the main thread with its context current.
void setHasGLContext(bool hasContext);
// GL_MAX_TEXTURE_SIZE of the context, read once when it was made (0 without a context), so that
// images can be checked against it on any thread.
int getMaxTextureSize();

}  // namespace engine
