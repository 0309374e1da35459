#pragma once

#include "navigation/Navigate2D.h"

namespace velnorzui {

// The home screen the program starts on, built in code; null when the scene cannot be created.
Navigate2D* createShowcaseScene();

}  // namespace velnorzui
