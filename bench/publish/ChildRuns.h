#pragma once

#include <string>
#include <vector>

namespace publish_bench {

// What running one or many programs took: wall-clock seconds from the first start to the last
// exit, the largest peak resident memory of any one of them, and whether all exited with 0.
struct RunResult {
    double seconds = 0.0;
    long peakKilobytes = 0;
    bool ok = true;
};

// Runs each command (arguments[0] is the program; no shell, no path search), at most `parallel`
// at a time, with standard output and error sent to /dev/null.
RunResult runAll(const std::vector<std::vector<std::string>>& commands, unsigned parallel);

}  // namespace publish_bench
