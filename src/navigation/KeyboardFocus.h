#pragma once

#include <cstddef>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Size.h"

namespace engine {
class LayerColor;
class Node;
}  // namespace engine

namespace velnorzui {

class WidgetViewIndex;
class ZUINode;

// The keyboard focus of one navigation scene: which of its widgets Enter or Space taps, and the
// ring drawn around it. Tab walks the focusable widgets in view from the one nearest the window's
// centre outwards (Shift+Tab the other way round), wrapping at either end; the order is taken
// afresh at every press, so it is always that of the view the user sees.
//
// The ring is a child of the scene (not of the canvas), made at the first focus: its numbers are
// window points, and it keeps its line width at every zoom. The scene owns the ring through the
// node tree; this object, a member of the scene, keeps plain pointers to the ring and to the
// focused widget, a widget of the same scene, which lives as long as the scene.
class KeyboardFocus {
  public:
    enum class Direction { Forward, Backward };

    // Moves the focus one step among the focusable widgets in view (of a window of `visibleSize`),
    // looking only at those the index has near the view, and shows the ring around the new one;
    // with none in view the focus goes. Returns the focused widget or null.
    ZUINode* move(Direction direction, const WidgetViewIndex& widgets, engine::Node& scene,
                  const engine::Size& visibleSize);
    ZUINode* focused() const { return _focused; }
    // Puts the ring around the focused widget as it is drawn now; call after the view changed.
    void follow();
    // The window rectangle the ring is drawn around; empty without a focus.
    engine::Rect ringBounds() const;
    // The ring, null before the first focus.
    engine::Node* ring() const { return _ring; }

    // Window rectangle of what the ring surrounds on a widget.
    static engine::Rect windowBoundsOf(const ZUINode& widget);

    static constexpr float kRingThickness = 3.0f;
    // Between the widget's edge and the ring's inner edge.
    static constexpr float kRingGap = 3.0f;
    // Above the canvas, below the toolbar (100) and the cursor (200).
    static constexpr int kRingZOrder = 50;

  private:
    struct Candidate {
        float distanceSquared;
        std::size_t order;
        ZUINode* widget;
    };

    void makeRing(engine::Node& scene);
    void placeRing(const engine::Rect& around);

    ZUINode* _focused = nullptr;
    engine::Node* _ring = nullptr;
    engine::LayerColor* _sides[4] = {nullptr, nullptr, nullptr, nullptr};
    engine::Rect _ringBounds;
    // Kept from press to press, so that Tab allocates nothing once it has met the screen.
    std::vector<Candidate> _candidates;
};

}  // namespace velnorzui
