// velnorzui_tap_bench: how long a tap on a jump takes to show the screen it opens, against the
// glide and the document's fetch and build it is made of.
//
//   velnorzui_tap_bench [--rounds 7] [--delay-ms 200] [--resources DIR] [--feed DIR] [--showcase PROGRAM]
//
// On an X display of its own, velnorzui-showcase serves a feed on 127.0.0.1 and holds every answer
// back by the delay, and the real program (its delegate, window, disk-cached HTTP client and home
// screen) runs in this process. Each round taps the home screen's first feed jump three times from
// the first view: once with no screen to open (the glide alone), once as the program taps (the
// document asked for at the tap, beside the glide), and once with the document asked for only at
// the glide's end (glide, then fetch, then build, as before). The screen's build from the same
// document is timed apart. Each figure is the median over the rounds; the ratio of the tap to
// max(glide, delay + build) is given for the median and for the worst round.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ShowcaseProcess.h"
#include "TapRounds.h"
#include "privatedisplay/PrivateDisplay.h"

namespace {

constexpr double kTargetRatio = 1.1;
constexpr double kLongFrameMilliseconds = 33.0;

struct Options {
    int rounds = 7;
    int delayMilliseconds = 200;
    std::string resources = VELNORZUI_BENCH_RESOURCES;
    std::string feed = VELNORZUI_BENCH_FEED;
    std::string showcase = VELNORZUI_SHOWCASE_PROGRAM;
};

bool readOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (flag == "--rounds") {
            options.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--delay-ms") {
            options.delayMilliseconds = std::max(0, std::atoi(value.c_str()));
        } else if (flag == "--resources") {
            options.resources = value;
        } else if (flag == "--feed") {
            options.feed = value;
        } else if (flag == "--showcase") {
            options.showcase = value;
        } else {
            return false;
        }
    }
    return true;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

template <typename Field>
std::vector<double> each(const std::vector<tap_bench::Round>& rounds, Field field) {
    std::vector<double> values;
    for (const tap_bench::Round& round : rounds) {
        values.push_back(field(round));
    }
    return values;
}

void report(const tap_bench::Figures& figures, int delayMilliseconds) {
    const auto& rounds = figures.rounds;
    const double delay = delayMilliseconds;
    const auto bound = [delay](const tap_bench::Round& r) { return std::max(r.glide, delay + r.build); };
    std::printf("round  glide_ms  build_ms  document_ms  tap_ms  ratio  at_rest_ms  ratio\n");
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const tap_bench::Round& r = rounds[i];
        std::printf("%5zu  %8.1f  %8.2f  %11.1f  %6.1f  %5.3f  %10.1f  %5.3f\n", i + 1, r.glide, r.build,
                    r.documentHere, r.parallel, r.parallel / bound(r), r.sequential, r.sequential / bound(r));
    }
    const double glide = percentile(each(rounds, [](const auto& r) { return r.glide; }), 0.5);
    const double build = percentile(each(rounds, [](const auto& r) { return r.build; }), 0.5);
    const double parallel = percentile(each(rounds, [](const auto& r) { return r.parallel; }), 0.5);
    const double sequential = percentile(each(rounds, [](const auto& r) { return r.sequential; }), 0.5);
    const double ratio = percentile(each(rounds, [&](const auto& r) { return r.parallel / bound(r); }), 0.5);
    const double worst = percentile(each(rounds, [&](const auto& r) { return r.parallel / bound(r); }), 1.0);
    const double before =
        percentile(each(rounds, [&](const auto& r) { return r.sequential / bound(r); }), 0.5);
    std::printf("\nmedians over %zu rounds, server delay %d ms:\n", rounds.size(), delayMilliseconds);
    std::printf("  glide alone                        %7.1f ms\n", glide);
    std::printf("  build of the feed's screen         %7.2f ms\n", build);
    std::printf("  max(glide, delay + build)          %7.1f ms\n", std::max(glide, delay + build));
    std::printf(
        "  tap to screen shown                %7.1f ms   ratio %.3f (worst round %.3f), target <= %.2f: %s\n",
        parallel, ratio, worst, kTargetRatio, worst <= kTargetRatio ? "met" : "MISSED");
    std::printf("  document asked for at rest         %7.1f ms   ratio %.3f\n", sequential, before);
    const std::vector<double>& frames = figures.glideFrames;
    const auto longFrames = std::count_if(frames.begin(), frames.end(),
                                          [](double interval) { return interval > kLongFrameMilliseconds; });
    std::printf("  frames while gliding: %zu, p50 %.1f ms, p99 %.1f ms, max %.1f ms, over 33 ms: %ld\n",
                frames.size(), percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0),
                static_cast<long>(longFrames));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!readOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: velnorzui_tap_bench [--rounds N] [--delay-ms N] [--resources DIR] [--feed DIR] "
                     "[--showcase PROGRAM]\n");
        return 2;
    }
    std::string error;
    const std::unique_ptr<privatedisplay::PrivateDisplay> display =
        privatedisplay::PrivateDisplay::start(privatedisplay::PrivateDisplay::Options(), error);
    if (display == nullptr) {
        std::fprintf(stderr, "velnorzui_tap_bench: no display: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", display->name().c_str(), 1);
    unsetenv("XAUTHORITY");

    // A disk cache of this run's own, removed at the end.
    char cacheTemplate[] = "/tmp/velnorzui-tap-bench-XXXXXX";
    const char* cache = mkdtemp(cacheTemplate);
    if (cache == nullptr) {
        std::fprintf(stderr, "velnorzui_tap_bench: no folder for the cache\n");
        return 1;
    }
    setenv("XDG_CACHE_HOME", cache, 1);
    setenv("VELNORZUI_RESOURCES", options.resources.c_str(), 1);

    int status = 0;
    {
        pipeline_bench::ShowcaseProcess server(options.showcase, options.feed, options.delayMilliseconds);
        if (server.baseUrl().empty()) {
            std::fprintf(stderr, "velnorzui_tap_bench: the showcase server did not start\n");
            status = 1;
        } else {
            setenv("VELNORZUI_SHOWCASE_URL", server.baseUrl().c_str(), 1);
            std::printf("velnorzui_tap_bench: showcase server at %s, display %s\n", server.baseUrl().c_str(),
                        display->name().c_str());
            std::fflush(stdout);
            const tap_bench::Figures figures = tap_bench::runTapRounds(options.rounds);
            report(figures, options.delayMilliseconds);
            if (!figures.error.empty()) {
                std::fprintf(stderr, "velnorzui_tap_bench: %s\n", figures.error.c_str());
                status = 1;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    return status;
}
