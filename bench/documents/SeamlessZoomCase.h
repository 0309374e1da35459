#pragma once

#include <string>

#include "CaseReport.h"

namespace bench {

// The real program's home screen, its feeds fetched from the showcase server named by
// VELNORZUI_SHOWCASE_URL: the pointer comes over the first feed jump (its document is asked for),
// then the wheel zooms about the point that carries the view straight onto the jump's target, on
// until the feed is the current screen, and back out until the home screen is again. Reports the
// frame intervals of the zoom, whether the feed was entered and left, and, with `readBack`, the
// share of pixels (over 8 levels in a channel) in which the first frame of the entered feed differs
// from the home screen's frame before it, the same for the frame pair before (the zoom's own
// motion), and for the home screen's first frame after the feed is left; reading every frame back
// slows the frames, so the timing run does not.
CaseReport runSeamlessZoomCase(const std::string& resourceRoot, bool readBack);

}  // namespace bench
