#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pipeline_bench {

// A started program whose standard output is read through `output`; pid -1 when it could not be
// started. The caller waits for it and closes the stream.
struct ChildProcess {
    pid_t pid = -1;
    FILE* output = nullptr;
};

// Starts arguments[0] with the given arguments (no shell, no path search).
ChildProcess startChild(std::vector<std::string> arguments);

}  // namespace pipeline_bench
