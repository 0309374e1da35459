#pragma once

#include <string>

#include "CaseReport.h"

namespace bench {

// The real program's memory while the 20 jumps of a fetched feed are entered and left one after
// another by the wheel alone: the pointer comes over a jump (its screen's document is asked for),
// the wheel zooms about the centre of the jump's target until the jump's screen is current (seen
// through the jump on the way), then out by as many steps until the feed is current again, and
// the feed goes back to its first view as the toolbar's home takes it there. `feedUrl` is the feed on the
// showcase server, whose request log is `requestLog`. Reports the peak resident memory (the process's
// high-water mark), the most bytes of textures the window showed in one frame (the running screen
// and the screens seen through its jumps, each texture of a sprite in the window once), the
// jumps entered and left, and the lines of the request log written while each jump's screen was
// only seen through it ("preview_lines", from-to pairs, for the caller to read).
CaseReport runFeedJumpsCase(const std::string& resourceRoot, const std::string& feedUrl,
                            const std::string& requestLog);

// The same program showing an empty screen (a document with no widgets) for a few seconds: the
// resident memory of the empty window.
CaseReport runEmptyScreenCase(const std::string& resourceRoot);

}  // namespace bench
