#pragma once

#include <functional>

namespace velnorzui {

// What the toolbar of a screen does, for the keys that stand in for its buttons. A screen without
// a toolbar (the home screen) leaves them empty, and those keys do nothing there.
struct ToolbarActions {
    std::function<void()> back;
    std::function<void()> refresh;
    // Refresh past the cache: the screen and its pictures fetched whole.
    std::function<void()> reload;
    std::function<void()> home;
    // Opens the next screen ahead, one that back or home left.
    std::function<void()> forward;
    // Slides the side panel out if it is open or opening; nothing when it is closed.
    std::function<void()> closePanel;
    // Slides the side panel in with its address field, or its find field, taking the keyboard.
    std::function<void()> openAddress;
    std::function<void()> findOnScreen;
    // Glides to the next label found on the screen.
    std::function<void()> findNext;
};

}  // namespace velnorzui
