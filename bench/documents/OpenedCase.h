#pragma once

#include <string>

#include "CaseReport.h"

namespace bench {

// The real program on its home screen (its window, its frame loop at 60 frames per second) opens
// a screen document as a jump does, in the middle of a frame, once the home screen has settled:
// the document is built by `loadScreenFromFile` and pushed. Reports the build's time, the frame
// intervals from the frame that opened it on (the longest, and how many were over 33 ms), and the
// frames until every picture of the screen was drawn whole. `resourceRoot` is where the
// document's paths resolve.
CaseReport runOpenedCase(const std::string& resourceRoot, const std::string& document);

}  // namespace bench
