#pragma once

#include <string>

#include "CaseReport.h"

namespace bench {

// The real program on one screen document: its window, its frame loop (the engine's application
// loop at 60 frames per second) and the scene `loadScreenFromFile` builds, driven by the scripted
// pan and zoom. Reports the build's time and memory, the first frame's time and the frame
// intervals while the script runs. `resourceRoot` is where the document's paths resolve.
CaseReport runProgramCase(const std::string& resourceRoot, const std::string& document, int passes);

}  // namespace bench
