#pragma once

#include "engine/math/Rect.h"

namespace velnorzui {

// Every component strictly closer than `epsilon`.
bool pointsNear(float epsilon, const engine::Vec2& a, const engine::Vec2& b);
bool rectsNear(float epsilon, const engine::Rect& a, const engine::Rect& b);

// The tolerances the navigation scene and the widgets compare with.
inline constexpr float kSettleTolerance = 0.0001f;
inline constexpr float kTaskReleaseTolerance = 0.1f;
inline constexpr float kTapTolerance = 5.0f;

}  // namespace velnorzui
