#pragma once

#include "CaseReport.h"

namespace bench {

// The yardstick: the least a program of this kind can do. A plain SDL2 window with an OpenGL 3.3
// core context draws 100 textured quads (one texture, one draw call) every frame, paced at 60
// frames per second the way the engine's application loop paces, for as many frames as the
// scripted input of `passes` passes lasts, reading (and ignoring) its window's events.
CaseReport runMinimalLoop(int passes);

}  // namespace bench
