#include "screens/ScreenEntryWatch.h"

#include "screens/BrowsingHistory.h"

namespace velnorzui {

ScreenEntryWatch* ScreenEntryWatch::create() {
    auto* watch = new ScreenEntryWatch();
    if (!watch->init()) {
        delete watch;
        return nullptr;
    }
    watch->autorelease();
    return watch;
}

void ScreenEntryWatch::onEnter() {
    engine::Node::onEnter();
    if (_entered) {
        return;
    }
    _entered = true;
    // The watch sits on the screen's toolbar; the screen is the nearest scene above it.
    const engine::Node* screen = getParent();
    while (screen != nullptr && screen->getParent() != nullptr) {
        screen = screen->getParent();
    }
    BrowsingHistory::shared().screenEntered(screen);
}

}  // namespace velnorzui
