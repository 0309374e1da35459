// Process start to first swapped frame: velnorzui against a minimal SDL2 + GL program, run
// alternately in one session so both see the same machine. Each run is a fresh process with
// the first-frame probe preloaded; the time is from just before fork to the probe's clock
// reading after the first swap. Run under an X server (e.g. xvfb-run -a).
//
//   velnorzui_startup_bench [runs] [other program...]
//
// Other programs (an older build, say) are measured in the same rounds.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
    double milliseconds = 0.0;
    int sharedObjects = 0;
};

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One start of `program`; false when it ended or failed before its first frame.
bool startOnce(const std::string& program, Run& run) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    const long long start = monotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("LD_PRELOAD", VELNORZUI_FIRST_FRAME_PROBE, 1);
        setenv("VELNORZUI_FIRST_FRAME_FD", std::to_string(fds[1]).c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return false;
    }
    std::string reply;
    char buffer[128];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) {
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    long long firstFrame = 0;
    if (std::sscanf(reply.c_str(), "%lld %d", &firstFrame, &run.sharedObjects) != 2) {
        return false;
    }
    run.milliseconds = static_cast<double>(firstFrame - start) / 1e6;
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

struct Series {
    const char* name;
    std::string program;
    std::vector<double> milliseconds;
    int sharedObjects = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<Series> series = {{"minimal SDL2 + GL", VELNORZUI_MINIMAL_GL_PROGRAM, {}, 0},
                                  {"velnorzui", VELNORZUI_PROGRAM, {}, 0}};
    for (int extra = 2; extra < argc; ++extra) {
        series.push_back({argv[extra], argv[extra], {}, 0});
    }
    for (int round = 0; round < runs; ++round) {
        for (Series& one : series) {
            Run run;
            if (!startOnce(one.program, run)) {
                std::fprintf(stderr, "%s did not reach its first frame (no X display?)\n",
                             one.program.c_str());
                return 1;
            }
            one.milliseconds.push_back(run.milliseconds);
            one.sharedObjects = run.sharedObjects;
        }
    }
    std::printf("start to first frame, %d runs each, alternating\n", runs);
    for (const Series& one : series) {
        std::printf("  %-20s median %7.1f ms  min %7.1f ms  max %7.1f ms  %3d shared objects\n", one.name,
                    median(one.milliseconds),
                    *std::min_element(one.milliseconds.begin(), one.milliseconds.end()),
                    *std::max_element(one.milliseconds.begin(), one.milliseconds.end()), one.sharedObjects);
    }
    for (std::size_t index = 1; index < series.size(); ++index) {
        std::printf("  ratio %s / minimal: %.2f\n", series[index].name,
                    median(series[index].milliseconds) / median(series[0].milliseconds));
    }
    return 0;
}
