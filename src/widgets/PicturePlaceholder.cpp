/*
 * Keeps at most one tinted layer under a widget, with `_layer` being null exactly while none is
 * shown.
 */
#include "widgets/PicturePlaceholder.h"

#include <cmath>

#include "engine/scene/LayerColor.h"

namespace velnorzui::widgets {

bool PicturePlaceholder::show(engine::Node* widget, const engine::Rect& area, int localZOrder) {
    // A repeated call keeps the first layer and ignores the new area.
    if (_layer != nullptr) {
        return true;
    }
    const float width = area.size.width;
    const float height = area.size.height;
    // Written as a negated comparison so that a NaN size is refused too.
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height) ||
        !std::isfinite(area.origin.x) || !std::isfinite(area.origin.y)) {
        return false;
    }
    _layer = engine::LayerColor::create(engine::Color4B(255, 255, 255, kOpacity), width, height);
    if (_layer == nullptr) {
        return false;
    }
    _layer->setPosition(area.origin.x, area.origin.y);
    widget->addChild(_layer, localZOrder);
    return true;
}

bool PicturePlaceholder::remove() {
    if (_layer == nullptr) {
        return false;
    }
    _layer->removeFromParent();
    // The node tree owns the layer, so the pointer must not outlive its removal; null also lets
    // `show` create another.
    _layer = nullptr;
    return true;
}

}  // namespace velnorzui::widgets
