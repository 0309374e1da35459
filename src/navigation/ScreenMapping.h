#pragma once

#include <optional>

#include "engine/math/Rect.h"
#include "navigation/ViewGeometry.h"

namespace velnorzui {

// How a screen opened from a jump lies inside the parent's canvas: the child's initial view, shown
// in a window, shows what the parent shows when its view is on the jump's target rectangle. Both
// views fit their rectangle into the window the way the navigation scene does (the limiting side
// fills the window, bottom-left aligned), so the canvas the window shows around each rectangle is
// included: a child canvas point c lies at parent canvas point origin + c * childToParentScale.
//
// The value is a plain similarity and knows no scene; it is made again when the window's size
// changes.
class ScreenMapping {
  public:
    // Empty when a rectangle or the window has no positive, finite size.
    static std::optional<ScreenMapping> between(const engine::Rect& parentTarget,
                                                const engine::Rect& childInitialView,
                                                const engine::Size& window);

    engine::Vec2 toParent(const engine::Vec2& childPoint) const;
    engine::Vec2 toChild(const engine::Vec2& parentPoint) const;
    engine::Rect toParent(const engine::Rect& childRect) const;
    engine::Rect toChild(const engine::Rect& parentRect) const;

    // Parent canvas units per child canvas unit.
    float childToParentScale() const { return _scale; }

  private:
    ScreenMapping(const engine::Vec2& offset, float scale) : _offset(offset), _scale(scale) {}

    engine::Vec2 _offset;
    float _scale;
};

}  // namespace velnorzui
