#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Rect.h"

namespace velnorzui {

// A screen the user has left by going back or home, as it can be opened again: its address (a
// resource name or a URL, as the screen's `screenPath`), whether it is fetched, and the canvas
// rectangle it showed when it was left.
struct VisitedScreen {
    std::string address;
    bool remote = false;
    engine::Rect view;
};

// The screens ahead of the running one, as in a web browser: the history behind is the director's
// scene stack, and what back and home take off it is kept here so that forward can open it again.
// The next screen forward is the last one left: back from C over B keeps C; home from A, B, C
// keeps C, B and then A, so that forward opens A first. Opening any other screen clears the list.
//
// Main thread only. `shared()` is the program's one list; tests make their own.
class BrowsingHistory {
  public:
    static BrowsingHistory& shared();

    // A screen was taken off the history; one without an address (the home screen) is not kept.
    void left(VisitedScreen screen);
    // The screen forward opens next, taken off the list; empty when there is none.
    std::optional<VisitedScreen> takeForward();
    // Another screen was opened: nothing lies ahead any more.
    void screenOpened() { _ahead.clear(); }
    // Nothing ahead and nothing expected, as at the program's start.
    void clear() {
        _ahead.clear();
        _keepingForward = nullptr;
    }

    std::size_t forwardCount() const { return _ahead.size(); }
    // Nearest first.
    std::vector<VisitedScreen> forwardScreens() const;

    // The next screen to enter is one forward or refresh opens: its entry leaves the list as it
    // is. Compared by address only, never dereferenced.
    void expectKeepingForward(const void* screen) { _keepingForward = screen; }
    // Called when `screen` enters for the first time; clears the list unless it was expected.
    void screenEntered(const void* screen);

  private:
    // The next screen forward is at the back.
    std::vector<VisitedScreen> _ahead;
    const void* _keepingForward = nullptr;
};

}  // namespace velnorzui
