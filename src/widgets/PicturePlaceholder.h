#pragma once

#include "engine/math/Rect.h"

namespace engine {
class LayerColor;
class Node;
}  // namespace engine

namespace velnorzui::widgets {

// The soft, quiet fill that marks where a picture will be while it is on its way: one look for a
// jump's image, an image widget's first level and a pyramid's first tiles. It is a child of the
// widget, below everything the widget draws, and goes as soon as the picture shows; a picture that
// failed keeps no mark of it. Owned by the widget that shows it, whose node tree owns the layer.
class PicturePlaceholder {
  public:
    // A faint light tint that reads on dark and light screens alike.
    static constexpr unsigned char kOpacity = 40;

    // Shows the fill over `area` (in the widget's node space) unless it is shown already or the
    // area is no finite, positive rectangle. True when it is shown afterwards.
    bool show(engine::Node* widget, const engine::Rect& area, int localZOrder);
    // Takes the fill away; true when there was one.
    bool remove();
    bool isShown() const { return _layer != nullptr; }
    // The layer while it is shown, for a look at what it covers.
    const engine::LayerColor* layer() const { return _layer; }

  private:
    engine::LayerColor* _layer = nullptr;
};

}  // namespace velnorzui::widgets
