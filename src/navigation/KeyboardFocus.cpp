/*
 * Picks the next widget to focus and keeps a four-bar ring around it. Each move collects the
 * visible focusable widgets that overlap the window, sorts them by distance from its centre and
 * steps from the current one. The ring is then placed by follow(), which must also run after view
 * changes, since the ring does not move with the canvas. A focused widget that leaves the window
 * keeps the focus until the next move.
 */
#include "navigation/KeyboardFocus.h"

#include <algorithm>

#include "engine/math/Color.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Node.h"
#include "navigation/WidgetViewIndex.h"
#include "navigation/ZUINode.h"

namespace velnorzui {

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

// A strong blue that stands out on the white home screen and on the dark feeds alike.
const engine::Color4B kRingColor(0, 120, 215, 255);

// The comparisons are strict, so a widget that merely touches the window's edge does not count as
// in view.
bool overlaps(const Rect& a, const Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

}  // namespace

Rect KeyboardFocus::windowBoundsOf(const ZUINode& widget) {
    return widget.getNodeToWorldTransform().applyToRect(widget.focusBounds());
}

ZUINode* KeyboardFocus::move(Direction direction, const WidgetViewIndex& widgets, engine::Node& scene,
                             const Size& visibleSize) {
    const Rect window(0.0f, 0.0f, visibleSize.width, visibleSize.height);
    const Vec2 centre(visibleSize.width / 2, visibleSize.height / 2);
    _candidates.clear();
    widgets.forEachNearWidget([&](ZUINode* widget, std::size_t order) {
        if (widget == nullptr || !widget->isFocusable() || !widget->isVisible()) {
            return;
        }
        const Rect bounds = windowBoundsOf(*widget);
        if (!overlaps(bounds, window)) {
            return;
        }
        const Vec2 offset = Vec2(bounds.getMidX(), bounds.getMidY()) - centre;
        // The squared distance sorts the same way as the distance itself and saves a square root.
        _candidates.push_back({offset.x * offset.x + offset.y * offset.y, order, widget});
    });
    // std::sort may reorder equal elements, so ties fall back on the index's order; otherwise
    // widgets equally far from the centre could swap between presses and Tab could skip one.
    std::sort(_candidates.begin(), _candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.distanceSquared != b.distanceSquared ? a.distanceSquared < b.distanceSquared
                                                      : a.order < b.order;
    });
    if (_candidates.empty()) {
        _focused = nullptr;
        follow();
        return nullptr;
    }
    const std::size_t count = _candidates.size();
    // Start for when the focused widget is not among the candidates, or there is none: the nearest
    // going forward, the farthest going backward.
    std::size_t next = direction == Direction::Forward ? 0 : count - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (_candidates[i].widget == _focused) {
            // Adding count before subtracting keeps the unsigned index from wrapping below zero:
            // with 3 candidates, backward from 0 gives (0 + 3 - 1) % 3 = 2. A lone candidate leads
            // back to itself.
            next = direction == Direction::Forward ? (i + 1) % count : (i + count - 1) % count;
            break;
        }
    }
    _focused = _candidates[next].widget;
    // Told before follow() measures the widget, so the ring fits any change of bounds made here.
    _focused->onFocused();
    if (_ring == nullptr) {
        makeRing(scene);
    }
    follow();
    return _focused;
}

void KeyboardFocus::follow() {
    if (_ring == nullptr) {
        return;
    }
    if (_focused == nullptr) {
        _ringBounds = Rect();
        _ring->setVisible(false);
        return;
    }
    const Rect bounds = windowBoundsOf(*_focused);
    // The bars are laid out again only when the widget has moved or changed size in the window, or
    // the ring was hidden.
    if (bounds != _ringBounds || !_ring->isVisible()) {
        placeRing(bounds);
    }
}

// These are the bounds as of the last follow(), not measured afresh.
Rect KeyboardFocus::ringBounds() const {
    return _focused != nullptr ? _ringBounds : Rect();
}

void KeyboardFocus::makeRing(engine::Node& scene) {
    _ring = engine::Node::create();
    for (engine::LayerColor*& side : _sides) {
        // The bars have no size until placeRing() gives them one.
        side = engine::LayerColor::create(kRingColor, 0.0f, 0.0f);
        _ring->addChild(side);
    }
    scene.addChild(_ring, kRingZOrder);
}

// Four bars around `around`, outside it by the gap: bottom, top, left, right.
void KeyboardFocus::placeRing(const Rect& around) {
    _ringBounds = around;
    // With gap and thickness both 3, the inset is 6: a widget spanning x 100 to 150 gets a ring
    // from 94 to 156, its right bar covering 153 to 156. The bars overlap at the corners, which
    // does not show because their colour is opaque.
    const float inset = kRingGap + kRingThickness;
    const float left = around.getMinX() - inset;
    const float bottom = around.getMinY() - inset;
    const float width = around.size.width + 2 * inset;
    const float height = around.size.height + 2 * inset;
    _sides[0]->setPosition(left, bottom);
    _sides[0]->setContentSize(Size(width, kRingThickness));
    _sides[1]->setPosition(left, bottom + height - kRingThickness);
    _sides[1]->setContentSize(Size(width, kRingThickness));
    _sides[2]->setPosition(left, bottom);
    _sides[2]->setContentSize(Size(kRingThickness, height));
    _sides[3]->setPosition(left + width - kRingThickness, bottom);
    _sides[3]->setContentSize(Size(kRingThickness, height));
    _ring->setVisible(true);
}

}  // namespace velnorzui
