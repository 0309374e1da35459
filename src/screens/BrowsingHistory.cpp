#include "screens/BrowsingHistory.h"

#include <utility>

#include "engine/base/Engine.h"

namespace velnorzui {

BrowsingHistory& BrowsingHistory::shared() {
    // Part of the program's state in the engine object, which outlives the scenes that tell it of
    // their entry.
    return engine::Engine::get().programState<BrowsingHistory>();
}

void BrowsingHistory::left(VisitedScreen screen) {
    if (screen.address.empty()) {
        return;
    }
    _ahead.push_back(std::move(screen));
}

std::optional<VisitedScreen> BrowsingHistory::takeForward() {
    if (_ahead.empty()) {
        return std::nullopt;
    }
    VisitedScreen next = std::move(_ahead.back());
    _ahead.pop_back();
    return next;
}

std::vector<VisitedScreen> BrowsingHistory::forwardScreens() const {
    return {_ahead.rbegin(), _ahead.rend()};
}

void BrowsingHistory::screenEntered(const void* screen) {
    if (screen != nullptr && screen == _keepingForward) {
        _keepingForward = nullptr;
        return;
    }
    screenOpened();
}

}  // namespace velnorzui
