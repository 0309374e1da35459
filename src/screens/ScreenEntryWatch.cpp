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
    BrowsingHistory::shared().screenEntered(getParent());
}

}  // namespace velnorzui
