#pragma once

#include "engine/math/Color.h"

namespace engine {

// The colour the window is cleared to at the start of each frame. Sets the GL clear colour
// (glClearColor) when a GL context is current, and keeps the value either way.
void glClearColor(float red, float green, float blue, float alpha);
Color4F getClearColor();

// True while a real window's GL context exists.
bool hasGLContext();
void setHasGLContext(bool hasContext);

}  // namespace engine
