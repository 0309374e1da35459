/*
 * Lets one scene take up a view where another left it, reports whether the widgets near the view
 * are ready to be seen, and keeps the list of portals told about view changes. The portals are
 * held as plain pointers that are never deleted here, so each must be removed before it dies.
 */
#include <algorithm>

#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"

// The navigation scene's side of showing other screens through it and handing its view over.

namespace velnorzui {

std::optional<engine::Rect> Navigate2D::rectGlidedTo() const {
    if (!_glidingToDesired) {
        return std::nullopt;
    }
    return desiredViewRect;
}

void Navigate2D::continueView(const LayerPlacement& shown, const LayerPlacement& target,
                              const engine::Vec2& focus, const std::optional<engine::Rect>& glidingTo) {
    // The layer is placed at once, without a glide. The targets are set apart from it, so a
    // movement under way can go on from the shown placement.
    contentLayer->setScale(shown.scale);
    contentLayer->setPosition(shown.position);
    targetPosition = target.position;
    targetScale = target.scale;
    zoomFocus = focus;
    _glidingBack = false;
    _glidingToDesired = glidingTo.has_value();
    // Without a glide to carry on, the desired rectangle is the view as read after the layer has
    // been placed.
    desiredViewRect = glidingTo ? *glidingTo : getViewRect();
    notifyWidgets();
}

void Navigate2D::takePointerFrom(const Navigate2D& other) {
    if (cursorSprite != nullptr && other.cursorSprite != nullptr) {
        cursorSprite->setPosition(other.cursorSprite->getPosition());
    }
}

bool Navigate2D::showsWhatItsViewWants() const {
    // Work still pending in the index counts as not ready, whatever the widgets would say.
    if (_widgetViewIndex.hasPendingWork()) {
        return false;
    }
    bool sharp = true;
    _widgetViewIndex.forEachNearWidget([&sharp](const ZUINode* widget, std::size_t /*slot*/) {
        // After the first widget that is not ready, the short circuit asks no further one. With no
        // widget near, the answer is true.
        sharp = sharp && widget->showsWhatTheViewWants();
    });
    return sharp;
}

void Navigate2D::addPortal(ScreenPortal* portal) {
    // Null and repeated registrations are ignored, so one removal is enough.
    if (portal != nullptr && std::find(_portals.begin(), _portals.end(), portal) == _portals.end()) {
        _portals.push_back(portal);
    }
}

void Navigate2D::removePortal(ScreenPortal* portal) {
    _portals.erase(std::remove(_portals.begin(), _portals.end(), portal), _portals.end());
}

// A portal may unregister itself or another while told.
void Navigate2D::tellPortalsViewChanged() {
    // Walking backwards means that a portal removing itself shifts only those already told. The
    // bounds check covers several removals at once: if the list shrinks from four to two during
    // index 3, index 2 is skipped.
    for (std::size_t index = _portals.size(); index-- > 0;) {
        if (index < _portals.size()) {
            _portals[index]->hostViewChanged(*this);
        }
    }
}

}  // namespace velnorzui
