#pragma once

#include <string>

#include "CaseReport.h"

namespace bench {

// The real program on a page of small print, zoomed into by the wheel at the window's centre
// from zoom 1 to about 8 and out again, each time followed by its glide and a rest. Reports the
// frame intervals, how often labels were rasterised while the view moved (again at another size,
// and for the first time) and at rest, and the bytes of text textures at zoom 1, at zoom 8 and
// back at zoom 1, and the longest frame (wall clock and main-thread CPU) that rasterised labels
// again. It reads only what every label shows (its texture), so it measures any version
// of the program the same way.
CaseReport runTextZoomCase(const std::string& resourceRoot, const std::string& document);

}  // namespace bench
