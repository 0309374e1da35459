#pragma once

#include <functional>

#include "engine/scene/Scene.h"

namespace velnorzui {

// Produces the screen to open: a new autoreleased scene that the caller pushes at once, or null
// when there is nothing to push now (a fetched screen pushes itself when it arrives).
using SceneCreator = std::function<engine::Scene*()>;

}  // namespace velnorzui
