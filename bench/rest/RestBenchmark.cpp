// velnorzui_rest_bench: what the program costs while its window shows a still picture.
//
//   velnorzui_rest_bench [--seconds 20] [--settle 6] [--program PATH] [--showcase PATH]
//
// On an X display of its own, with velnorzui-showcase serving its shipped feeds on 127.0.0.1, it
// runs in turn a trivial SDL program that draws once and waits on events, the program on its home
// screen, and the program on a loaded feed (the "aww" feed, opened from the command line). Each
// is left `--settle` seconds to open and load, then its CPU time (all threads, the GL driver's
// too) and its threads' context switches are read over `--seconds`. `--program` measures another
// build of the program (for a figure before a change).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RestingProcess.h"
#include "TrivialWaitingProgram.h"
#include "privatedisplay/PrivateDisplay.h"

namespace {

using rest_bench::ProcessCost;
using rest_bench::RestingProcess;

struct Options {
    double seconds = 20.0;
    double settle = 6.0;
    std::string program = VELNORZUI_PROGRAM;
    std::string showcase = VELNORZUI_SHOWCASE_PROGRAM;
};

struct Measured {
    std::string name;
    bool ok = false;
    double cpuPercent = 0.0;
    double switchesPerSecond = 0.0;
    int threads = 0;
};

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Measured measure(const std::string& name, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const Options& options) {
    Measured result;
    result.name = name;
    std::fprintf(stderr, "%s ...\n", name.c_str());
    RestingProcess process(arguments, environment);
    if (!process.started()) {
        return result;
    }
    pause(options.settle);
    ProcessCost before;
    if (!process.readCost(before)) {
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    pause(options.seconds);
    ProcessCost after;
    if (!process.isRunning() || !process.readCost(after)) {
        return result;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = true;
    result.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
    result.switchesPerSecond = static_cast<double>(after.contextSwitches - before.contextSwitches) / wall;
    result.threads = after.threads;
    return result;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: velnorzui_rest_bench [--seconds N] [--settle N] [--program PATH] [--showcase PATH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--case-trivial") {
            return rest_bench::runTrivialWaitingProgram();
        } else if (flag == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (flag == "--settle" && hasValue) {
            options.settle = std::atof(argv[++i]);
        } else if (flag == "--program" && hasValue) {
            options.program = argv[++i];
        } else if (flag == "--showcase" && hasValue) {
            options.showcase = argv[++i];
        } else {
            return usage();
        }
    }

    std::string error;
    auto display = privatedisplay::PrivateDisplay::start({}, error);
    if (display == nullptr) {
        std::fprintf(stderr, "velnorzui_rest_bench: no display: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", display->name().c_str(), 1);
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");

    rest_bench::ShowcaseServer server(options.showcase);
    if (server.baseUrl().empty()) {
        std::fprintf(stderr, "velnorzui_rest_bench: the showcase server did not start\n");
        return 1;
    }
    const std::vector<std::string> environment = {"VELNORZUI_SHOWCASE_URL=" + server.baseUrl()};
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    std::vector<Measured> rows;
    rows.push_back(measure("trivial SDL wait", {self, "--case-trivial"}, {}, options));
    rows.push_back(measure("home screen", {options.program}, environment, options));
    rows.push_back(
        measure("loaded feed", {options.program, server.baseUrl() + "/r_aww.json"}, environment, options));

    std::printf(
        "\nAt rest: %.0f s after %.0f s to settle; CPU of all threads in %% of one core, context\n"
        "switches of all threads per second, threads; CPU over the trivial program's (points)\n",
        options.seconds, options.settle);
    std::printf("%-18s %8s %10s %8s %10s\n", "case", "cpu_%", "switch/s", "threads", "over_triv");
    bool anyFailed = false;
    for (const Measured& row : rows) {
        if (!row.ok) {
            std::printf("%-18s failed\n", row.name.c_str());
            anyFailed = true;
            continue;
        }
        std::printf("%-18s %8.2f %10.1f %8d %10.2f\n", row.name.c_str(), row.cpuPercent,
                    row.switchesPerSecond, row.threads, row.cpuPercent - rows.front().cpuPercent);
    }
    return anyFailed ? 1 : 0;
}
