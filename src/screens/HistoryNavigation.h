#pragma once

#include <cstddef>
#include <string>

#include "screens/BrowsingHistory.h"

namespace velnorzui {

class Navigate2D;

// Moving through the history of screens: the director's scene stack behind the running screen and
// the shared BrowsingHistory ahead of it. Every screen that back, home or a history button takes
// off the stack is kept for forward.

// The screen as forward would open it again: its `screenPath`, whether it is remote, its view.
VisitedScreen visitedScreenOf(const Navigate2D& scene);

// Glides `scene` to its initial view, then shows the previous screen. The home screen at the
// bottom of the history is never popped: a second back queued during the glide finds it on top
// and stays.
void goBack(Navigate2D* scene);
// Shows the home screen at once; on the home screen, glides it to its initial view.
void goHome();
// Shows the screen at `level` of the stack at once (1 is the home screen).
void goBackToLevel(std::size_t level);
// Opens the next screen ahead on top, at the view it was left with; a fetched one when its
// document arrives. Nothing when none lies ahead.
void goForward();

// Opens `scene` on top of the running screen without clearing the screens ahead (forward does,
// and refresh replaces in place).
void expectScreenKeepingForward(const Navigate2D* scene);

}  // namespace velnorzui
