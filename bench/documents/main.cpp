// velnorzui_document_bench: the real program on real screen documents against a minimal SDL2 +
// OpenGL loop, in a real window on an X display of its own.
//
//   velnorzui_document_bench [--sizes 100,10000,100000] [--passes 2] [--rounds 1] [--no-local]
//                            [--no-text] [--no-seamless] [--no-feed-jumps] [--pyramid] [--resources DIR]
//
// For the shipped local example and for generated documents of each size, one process builds
// the document and runs the program's frame loop through a scripted pan and wheel zoom; just
// before it, another process runs the minimal loop for as many frames. Each process reports its
// figures (wall-clock frame intervals, build time and memory, first frame, peak memory) and this
// one prints them side by side, with each program case's ratio to the minimal run beside it. With
// several rounds, each figure is the median over the rounds. Then, unless --no-text, a generated
// page of small print is zoomed into by the wheel to about 8 and out again (TextZoomCase). Then,
// unless --no-seamless, the home screen is zoomed by the wheel into its first feed until the feed
// is the current screen and back out (SeamlessZoomCase), against the showcase server, beside a
// minimal loop run just before. Then, unless --no-feed-jumps, the 20 jumps of a served feed are
// entered and left one after another by the wheel (FeedJumpsCase): peak memory against the empty
// window and the textures shown, and the picture levels the server was asked for while each
// jump's screen was only seen through it.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CaseReport.h"
#include "FeedJumpsCase.h"
#include "GeneratedDocuments.h"
#include "GigapixelPyramid.h"
#include "MinimalLoop.h"
#include "OpenedCase.h"
#include "ProgramCase.h"
#include "ScriptedInput.h"
#include "SeamlessZoomCase.h"
#include "ShowcaseProcess.h"
#include "SyntheticPhotos.h"
#include "TextZoomCase.h"
#include "privatedisplay/PrivateDisplay.h"

namespace {

using bench::CaseReport;

// The name of a generated document's neighbourhood case follows its size.
constexpr const char* kNeighbourhoodSuffix = " neighbourhood";

// Generous: the largest document builds for a good while on a slow machine.
constexpr std::chrono::minutes kCaseTimeLimit(5);

// What the command line chooses for the measuring process. Of these, a child started by runCase()
// uses just `passes`; its kind, root and document travel in flags of their own.
struct Options {
    std::vector<int> sizes{100, 10000, 100000};
    int passes = 2;
    int rounds = 1;
    bool local = true;
    bool text = true;
    bool seamless = true;
    bool feedJumps = true;
    bool pyramid = false;
    std::string resources = VELNORZUI_BENCH_RESOURCES;
};

// Empty items are dropped, so "100,,10000" gives two sizes and an empty list gives none, which
// leaves the generated documents out of the run.
std::vector<int> parseSizes(const std::string& list) {
    std::vector<int> sizes;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (!item.empty()) {
            sizes.push_back(std::atoi(item.c_str()));
        }
    }
    return sizes;
}

// The kernel's link to the running executable, so the children run this same binary whatever the
// working directory or the way it was started.
std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Runs this program again with `arguments` and returns the report it prints.
CaseReport runCase(const std::vector<std::string>& arguments) {
    CaseReport report;
    int output[2];
    // Failures come back as an "error" field in the report, not as an exception, so the remaining
    // cases still run.
    if (pipe(output) != 0) {
        report.set("error", "no-pipe");
        return report;
    }
    const std::string program = selfPath();
    // Read before the fork, as getpid() in the child would give the child's own id.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Ties the child's life to this process before anything is started. If that fails the
        // child leaves with 127, which the parent reports as "exit-127".
        if (!privatedisplay::dieWithParent(parent)) {
            _exit(127);
        }
        // Only standard output goes into the pipe; the child's standard error stays the one it
        // inherited. Both original descriptors are closed after the copy, so the program that
        // follows holds the pipe through its standard output alone.
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        // By convention the program's own path comes first, and execv needs the null pointer at
        // the end. The strings belong to `program` and `arguments`, which stay alive up to the
        // call.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, whose pending output would otherwise be written twice.
        _exit(127);
    }
    // While the parent held its own copy of the writing end, read() would never see the end of the
    // output and the loop would run into the time limit.
    close(output[1]);
    std::string text;
    // One deadline for the whole case, so a child that keeps printing cannot extend its time.
    const auto deadline = std::chrono::steady_clock::now() + kCaseTimeLimit;
    bool timedOut = false;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd waiting{output[0], POLLIN, 0};
        // Zero means the time ran out and a negative result may be an interrupting signal. Both go
        // round again, where the time left is worked out afresh and an expired deadline is dealt
        // with.
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(output[0], buffer, sizeof(buffer));
        // Zero is the end of the output, reached once the child's side of the pipe is closed; a
        // read error ends the loop as well. Output before either is kept and parsed.
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(output[0]);
    int status = 0;
    // Waits until the child is really gone and collects its status, so cases do not overlap and no
    // zombie is left. After a time-out the kill above makes this return.
    waitpid(child, &status, 0);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A line that is not a report, such as a library's message, is passed on to standard error
        // instead of being lost.
        if (!CaseReport::fromLine(line, report)) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    // Asked first because a child killed at the deadline also ends by a signal and would otherwise
    // be reported as "exit-137" (128 + 9).
    if (timedOut) {
        report.set("error", "timed-out");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Follows the shell's convention for signals: a child ended by signal 11 gives "exit-139",
        // one that returned 1 gives "exit-1".
        report.set("error", "exit-" + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status)
                                                                       : 128 + WTERMSIG(status)));
    }
    return report;
}

// Field by field, the median over runs (a failed run makes the whole case failed).
CaseReport medianOf(const std::vector<CaseReport>& runs) {
    // Needs at least one run, as the field names are taken from the first. Since fields are
    // treated one by one, the figures of a row can come from different rounds.
    CaseReport median;
    for (const CaseReport& run : runs) {
        if (!run.text("error").empty()) {
            return run;
        }
    }
    // Fields are read and stored as numbers, so anything kept as text has to be taken from the
    // single runs, as measureFeedJumps() does with its preview spans.
    for (const auto& field : runs.front().fields) {
        std::vector<double> values;
        for (const CaseReport& run : runs) {
            values.push_back(run.number(field.first));
        }
        std::sort(values.begin(), values.end());
        // An odd count has a middle value; an even one takes the mean of the two around the
        // middle: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
        const std::size_t middle = values.size() / 2;
        median.set(field.first,
                   values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0);
    }
    return median;
}

// One row of the tables: a case and the baseline it is held against, each already reduced to its
// medians by the time the tables are printed.
struct Measured {
    std::string name;
    CaseReport program;
    CaseReport minimal;  // run just before the program
};

// An "error" field with any text in it marks a failure, wherever it was set: by the child, by
// runCase(), or by main() after checking the widget count.
bool failed(const CaseReport& report) {
    return !report.text("error").empty();
}

// `field` of the program over the same field of its minimal run.
double ratio(const Measured& row, const char* field) {
    // A baseline of zero gives 0.0 instead of an infinite ratio, so 0.00 in a table means there
    // was nothing to compare with.
    const double baseline = row.minimal.number(field);
    return baseline > 0 ? row.program.number(field) / baseline : 0.0;
}

void printDocuments(const std::vector<Measured>& rows) {
    std::printf(
        "\nDocuments: build (loadScreenFromFile), first frame, the longest frame interval while the screen\n"
        "opened (its first 30 frames) and how many were over 33 ms, memory (resident MiB)\n");
    std::printf("%-16s %8s %10s %10s %10s %9s %7s %10s %12s\n", "case", "widgets", "build_ms", "build_MiB",
                "first_ms", "open_max", "open>33", "peak_MiB", "minimal_MiB");
    for (const Measured& row : rows) {
        // The row stays in the table with its reason, and the later tables can then pass over the
        // case without a word.
        if (failed(row.program)) {
            std::printf("%-16s failed: %s\n", row.name.c_str(), row.program.text("error").c_str());
            continue;
        }
        const CaseReport& r = row.program;
        std::printf("%-16s %8.0f %10.1f %10.1f %10.1f %9.1f %7.0f %10.1f %12.1f\n", row.name.c_str(),
                    r.number("widgets"), r.number("build_ms"), r.number("build_mib"),
                    r.number("first_frame_ms"), r.number("open_max_ms"), r.number("open_over33"),
                    r.number("peak_mib"), row.minimal.number("peak_mib"));
    }
}

// `beside` is null for the minimal loop's own row. The ratios, the zoom and the pan columns are
// then left empty, since they describe a program run against its baseline.
void printFramesOf(const std::string& name, const CaseReport& r, const Measured* beside) {
    if (failed(r)) {
        std::printf("%-16s failed: %s\n", name.c_str(), r.text("error").c_str());
        return;
    }
    std::printf("%-16s %6.0f %7.2f %7.2f %7.1f %5.0f %7.2f %7.2f %7.2f %7.2f %7.2f %8.2f", name.c_str(),
                r.number("frames"), r.number("p50_ms"), r.number("p99_ms"), r.number("max_ms"),
                r.number("over33"), r.number("pan_p99_ms"), r.number("zoom_p99_ms"), r.number("cpu_p50_ms"),
                r.number("cpu_p99_ms"), r.number("pan_cpu_p50_ms"), r.number("process_cpu_ms"));
    if (beside != nullptr) {
        std::printf(" %7.2f %7.2f %7.2f %5.2f %4.0f", ratio(*beside, "p99_ms"), ratio(*beside, "pan_p99_ms"),
                    ratio(*beside, "zoom_p99_ms"), r.number("zoom_max"), r.number("pan_max"));
    }
    std::printf("\n");
}

void printFrames(const std::vector<Measured>& rows, int passes) {
    std::printf(
        "\nFrames: %d scripted pass(es) of %d frames at 60 fps; wall-clock intervals (ms), main-thread\n"
        "CPU per frame (ms), process CPU per frame (ms, the GL driver's threads too); ratios to the\n"
        "minimal loop run just before; how far the script zoomed (x) and panned (points)\n",
        passes, bench::ScriptedInput::kFramesPerPass);
    std::printf("%-16s %6s %7s %7s %7s %5s %7s %7s %7s %7s %7s %8s %7s %7s %7s %5s %4s\n", "case", "frames",
                "p50", "p99", "max", ">33", "pan99", "zoom99", "cpu50", "cpu99", "pancpu", "proccpu", "p99/m",
                "pan/m", "zoom/m", "zoom", "pan");
    for (const Measured& row : rows) {
        // The baseline goes above its case, because there is one for each: the minimal loop is run
        // again before every program run.
        printFramesOf("  minimal loop", row.minimal, nullptr);
        printFramesOf(row.name, row.program, &row);
    }
}

void printCallsOf(const std::string& name, const CaseReport& r) {
    // Silent, because printFrames() has already given the reason for the same row.
    if (failed(r)) {
        return;
    }
    std::printf("%-16s %9.1f %9.0f %9.1f %9.0f %9.0f %9.2f %9.0f\n", name.c_str(), r.number("draws_mean"),
                r.number("draws_max"), r.number("binds_mean"), r.number("uploads"), r.number("shader_builds"),
                r.number("blits_per_frame"), r.number("finishes"));
}

void printCalls(const std::vector<Measured>& rows) {
    std::printf(
        "\nGL calls while the script ran: draw calls and texture binds per frame; texture uploads,\n"
        "shader compiles and links, glFinish in all; framebuffer blits per frame\n");
    std::printf("%-16s %9s %9s %9s %9s %9s %9s %9s\n", "case", "draws", "draws_max", "binds", "uploads",
                "shaders", "blits", "finishes");
    for (const Measured& row : rows) {
        printCallsOf("  minimal loop", row.minimal);
        printCallsOf(row.name, row.program);
    }
}

// Finds successful rows only, so callers need not check the result for failure again. The pointer
// leads into `rows` and holds as long as that vector is not changed.
const Measured* rowNamed(const std::vector<Measured>& rows, const std::string& name) {
    for (const Measured& row : rows) {
        if (row.name == name && !failed(row.program)) {
            return &row;
        }
    }
    return nullptr;
}

// Each generated document against its neighbourhood: the same widgets in and around the view
// through the whole script, so the ratio is what the rest of the canvas costs per frame.
void printAgainstNeighbourhood(const std::vector<Measured>& rows) {
    std::printf(
        "\nThe canvas's cost: main-thread CPU per frame (p50, ms) of each generated document against its\n"
        "neighbourhood (the same widgets in and around the view, nothing farther), per motion\n");
    std::printf("%-16s %9s %-9s %9s %9s %7s\n", "case", "widgets", "motion", "document", "neighbours",
                "ratio");
    for (const Measured& row : rows) {
        // Pairs by the name up to its first space: "10000 widgets" looks for "10000
        // neighbourhood". "local example" looks for "local neighbourhood", which no case is
        // called, and so drops out.
        const Measured* around =
            rowNamed(rows, row.name.substr(0, row.name.find(' ')) + kNeighbourhoodSuffix);
        // A neighbourhood's own name leads back to itself, hence the comparison of addresses. A
        // size whose neighbourhood case was left out or failed has no partner and prints nothing.
        if (failed(row.program) || around == nullptr || around == &row) {
            continue;
        }
        // The four motions are kept apart because a cost that grows with the canvas may show in
        // one and not in another. For example, 1.2 ms against 0.8 ms while panning prints 1.50x.
        for (const auto& [motion, field] :
             {std::pair{"panning", "pan_cpu_p50_ms"}, std::pair{"dragging", "drag_cpu_p50_ms"},
              std::pair{"zooming", "zoom_cpu_p50_ms"}, std::pair{"at rest", "rest_cpu_p50_ms"}}) {
            const double document = row.program.number(field);
            const double neighbours = around->program.number(field);
            std::printf("%-16s %9.0f %-9s %9.3f %9.3f %7.2fx\n", row.name.c_str(),
                        row.program.number("widgets"), motion, document, neighbours,
                        neighbours > 0 ? document / neighbours : 0.0);
        }
    }
}

// The generated documents against the smallest one, while panning, zooming and resting (the
// smallest holds fewer widgets near the view than a large one, so this ratio counts those too).
void printScaling(const std::vector<Measured>& rows) {
    // The first successful document in the order of `--sizes` becomes the baseline, so the sizes
    // are meant to be given in rising order. If that document failed, the next one takes its
    // place.
    const Measured* smallest = nullptr;
    for (const Measured& row : rows) {
        // Matches "100 widgets" but not "100 neighbourhood", the local example or the pyramid, so
        // only the full generated documents are compared.
        if (row.name.find("widgets") != std::string::npos && !failed(row.program)) {
            if (smallest == nullptr) {
                smallest = &row;
                continue;
            }
            // Reads `smallest` and `row` by reference and is used within this turn of the loop
            // only. As in ratio(), a zero baseline gives 0.0.
            auto over = [&](const char* field) {
                const double baseline = smallest->program.number(field);
                return baseline > 0 ? row.program.number(field) / baseline : 0.0;
            };
            std::printf("panning, %s vs %s: main-thread CPU p50 %.2fx, interval p99 %.2fx\n",
                        row.name.c_str(), smallest->name.c_str(), over("pan_cpu_p50_ms"), over("pan_p99_ms"));
            std::printf("zooming, %s vs %s: main-thread CPU p50 %.2fx, interval p99 %.2fx\n",
                        row.name.c_str(), smallest->name.c_str(), over("zoom_cpu_p50_ms"),
                        over("zoom_p99_ms"));
            std::printf(
                "at rest (frames still drawn), %s vs %s: main-thread CPU p50 %.2fx (%.3f vs %.3f ms)\n",
                row.name.c_str(), smallest->name.c_str(), over("rest_cpu_p50_ms"),
                row.program.number("rest_cpu_p50_ms"), smallest->program.number("rest_cpu_p50_ms"));
        }
    }
}

// The pyramid cases: the tiles read against the tiles shown, in number and in bytes.
void printPyramids(const std::vector<Measured>& rows) {
    // The heading waits for the first row that qualifies, so a run without a pyramid prints no
    // empty table.
    bool header = false;
    for (const Measured& row : rows) {
        const CaseReport& r = row.program;
        // Cases without tiles on show, such as the widget documents, are passed over here.
        if (failed(r) || r.number("tiles_shown") <= 0) {
            continue;
        }
        if (!header) {
            std::printf("\nPyramids: tiles and bytes read (every tile asked for) against those shown\n");
            std::printf("%-16s %9s %9s %11s %11s %7s\n", "case", "fetched", "shown", "bytes_read",
                        "bytes_shown", "ratio");
            header = true;
        }
        // The ratio is bytes read over bytes shown: 1.000 means no more was read than was seen,
        // 1.500 that half as much again was read.
        std::printf("%-16s %9.0f %9.0f %11.0f %11.0f %7.3f\n", row.name.c_str(), r.number("tiles_fetched"),
                    r.number("tiles_shown"), r.number("bytes_fetched"), r.number("bytes_shown"),
                    r.number("bytes_fetched") / r.number("bytes_shown"));
    }
}

void printOpened(const CaseReport& r) {
    std::printf(
        "\nOpened from the home screen: the local example built and pushed in a frame of the running\n"
        "program; frame intervals (ms) from that frame on, and the frames until its pictures were whole\n");
    // The heading is already out, so the reason for a failure appears under the section it belongs
    // to.
    if (failed(r)) {
        std::printf("failed: %s\n", r.text("error").c_str());
        return;
    }
    std::printf("%8s %10s %9s %9s %9s %7s %9s\n", "widgets", "build_ms", "open_p50", "open_p99", "open_max",
                "open>33", "pictures");
    std::printf("%8.0f %10.1f %9.2f %9.2f %9.1f %7.0f %9.0f\n", r.number("widgets"), r.number("build_ms"),
                r.number("open_p50_ms"), r.number("open_p99_ms"), r.number("open_max_ms"),
                r.number("open_over33"), r.number("pictures_whole_frames"));
}

void printTextZoom(const CaseReport& r) {
    std::printf(
        "\nText zoom: a page of small print, wheel in to zoom %.2f at the centre, glide, rest, and out\n"
        "again; wall-clock intervals (ms); labels rasterised in frames that moved the view (again at\n"
        "another size / for the first time) and at rest; text texture bytes (MiB) at zoom 1, zoomed\n"
        "in, and back at zoom 1; the longest frame that rasterised labels again (wall, main-thread CPU)\n",
        r.number("zoom"));
    if (failed(r)) {
        std::printf("failed: %s\n", r.text("error").c_str());
        return;
    }
    std::printf("%6s %7s %7s %7s %5s %9s %9s %9s %9s %8s %8s %8s %7s %8s %8s\n", "frames", "p50", "p99",
                "max", ">33", "again_mv", "first_mv", "again_rs", "first_rs", "MiB_z1", "MiB_z8", "MiB_back",
                "z8/z1", "rast_max", "rast_cpu");
    // Bytes to MiB: 2,097,152 becomes 2.00. The z8/z1 column divides these two, and is 0.00 when
    // no label had a texture at zoom 1.
    const double zoom1 = r.number("text_bytes_zoom1") / (1024.0 * 1024.0);
    const double zoom8 = r.number("text_bytes_zoom8") / (1024.0 * 1024.0);
    std::printf("%6.0f %7.2f %7.2f %7.1f %5.0f %9.0f %9.0f %9.0f %9.0f %8.2f %8.2f %8.2f %7.2f %8.1f %8.1f\n",
                r.number("frames"), r.number("p50_ms"), r.number("p99_ms"), r.number("max_ms"),
                r.number("over33"), r.number("again_moving"), r.number("first_moving"),
                r.number("again_rest"), r.number("first_rest"), zoom1, zoom8,
                r.number("text_bytes_back") / (1024.0 * 1024.0), zoom1 > 0 ? zoom8 / zoom1 : 0.0,
                r.number("raster_frame_max_ms"), r.number("raster_frame_cpu_max_ms"));
}

// Takes three runs because no single one can give the whole row: frame times come from `program`,
// their baseline from `minimal`, and the shares of differing pixels from `pixels`, the run that
// reads frames back. The frame times of that last run are not printed.
void printSeamlessZoom(const CaseReport& program, const CaseReport& minimal, const CaseReport& pixels) {
    std::printf(
        "\nSeamless zoom: the home screen, wheel in about the point that carries the view onto the first\n"
        "feed jump's target until the feed is the current screen, glide, and out again until the home\n"
        "screen is; wall-clock frame intervals (ms) against the minimal loop run just before; entered and\n"
        "left (history depth then); pixels (over 8 levels) in which the feed's first frame differs from the\n"
        "frame before it (the whole window; below the toolbar, which the feed adds), and the frame pair\n"
        "before that (the zoom's own motion), and the same for the home screen's first frame after the\n"
        "feed is left, from a run reading back every frame, one wheel step at a time\n");
    // The program's row mixes figures of all three reports, so one failure is enough to leave the
    // table out. The first failure found is the one named.
    for (const CaseReport* report : {&program, &minimal, &pixels}) {
        if (failed(*report)) {
            std::printf("failed: %s\n", report->text("error").c_str());
            return;
        }
    }
    std::printf("%-14s %6s %7s %7s %7s %5s %9s %8s %8s %9s %9s %9s %9s\n", "", "frames", "p50", "p99", "max",
                ">33", "p99/min", "entered", "left", "handover", "canvas", "motion", "leaving");
    const double baseline = minimal.number("p99_ms");
    // The shares are fractions and are printed as percentages: 0.0125 becomes 1.25%. "Entered" and
    // "left" each stand before the history depth at that moment, as in 1/2.
    std::printf(
        "%-14s %6.0f %7.2f %7.2f %7.1f %5.0f %9.2f %6.0f/%1.0f %6.0f/%1.0f %8.2f%% %8.2f%% %8.2f%% %8.2f%%\n",
        "program", program.number("frames"), program.number("p50_ms"), program.number("p99_ms"),
        program.number("max_ms"), program.number("over33"),
        baseline > 0 ? program.number("p99_ms") / baseline : 0.0, program.number("entered"),
        program.number("depth_entered"), program.number("left"), program.number("depth_left"),
        100 * pixels.number("handover_share"), 100 * pixels.number("handover_canvas_share"),
        100 * pixels.number("motion_share"), 100 * pixels.number("leaving_share"));
    std::printf("%-14s %6.0f %7.2f %7.2f %7.1f %5.0f\n", "minimal loop", minimal.number("frames"),
                minimal.number("p50_ms"), minimal.number("p99_ms"), minimal.number("max_ms"),
                minimal.number("over33"));
}

// The showcase server serves the shipped feed the home screen's first remote jump opens.
bool measureSeamlessZoom(const Options& options) {
    // The server has to stay in scope until the last round is over, as the children fetch their
    // feeds from it.
    pipeline_bench::ShowcaseProcess server(VELNORZUI_SHOWCASE_PROGRAM, VELNORZUI_SHOWCASE_FEED, 0);
    if (server.baseUrl().empty()) {
        std::fprintf(stderr, "velnorzui_document_bench: the showcase server did not start\n");
        return false;
    }
    // Reaches the children through the environment they inherit, so it must be set before the
    // first runCase() below.
    setenv("VELNORZUI_SHOWCASE_URL", server.baseUrl().c_str(), 1);
    std::vector<CaseReport> programRuns;
    std::vector<CaseReport> minimalRuns;
    std::vector<CaseReport> pixelRuns;
    for (int round = 0; round < options.rounds; ++round) {
        std::fprintf(stderr, "round %d: seamless zoom ...\n", round + 1);
        // A single pass, whatever `--passes` says: the zoom follows its own script and here needs
        // just a baseline for the frame intervals.
        minimalRuns.push_back(runCase({"--case", "minimal", "--passes", "1"}));
        programRuns.push_back(runCase({"--case", "seamless", "--root", options.resources}));
        // This case opens the home screen and has no document to name, so the `--document` slot
        // carries the switch that runOneCase() turns into `readBack`.
        pixelRuns.push_back(
            runCase({"--case", "seamless", "--root", options.resources, "--document", "read-back"}));
    }
    const CaseReport program = medianOf(programRuns);
    const CaseReport minimal = medianOf(minimalRuns);
    const CaseReport pixels = medianOf(pixelRuns);
    printSeamlessZoom(program, minimal, pixels);
    return !failed(program) && !failed(minimal) && !failed(pixels);
}

// A level of a feed's picture by the folder of its path ("/r_aww/medium/x.jpg" is "medium"); empty
// for what is no picture level.
std::string levelOf(const std::string& path) {
    // The slashes on both sides make a whole folder name match: "/r_aww/mediums/x.jpg" is not
    // "medium". The first name in the list that fits wins.
    for (const char* level : {"thumbnails", "highlights", "medium", "pictures"}) {
        if (path.find(std::string("/") + level + "/") != std::string::npos) {
            return level;
        }
    }
    // Screen documents get a name as well, so that the table of measureFeedJumps() can count them
    // in a row of their own.
    return path.find("/screens/") != std::string::npos ? "screens" : std::string();
}

// Reads the whole file anew at each call, as the log grows between calls. A file that cannot be
// opened gives an empty list. A line's index here is its position in the log, which the preview
// spans rely on.
std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// 20 synthetic photographs served as the feed by the showcase server, which logs every request.
bool measureFeedJumps(const Options& options, const std::string& work) {
    constexpr int kPhotos = 20;
    constexpr double kHeadroomMib = 32.0;
    constexpr double kMib = 1024.0 * 1024.0;
    const std::filesystem::path photos = std::filesystem::path(work) / "feed-photos";
    // Written before the server starts, which is handed this folder as its feed.
    pipeline_bench::writeSyntheticPhotos(photos, kPhotos);
    const std::string log = work + "/requests.log";
    pipeline_bench::ShowcaseProcess server(VELNORZUI_SHOWCASE_PROGRAM, photos, 0, log);
    if (server.baseUrl().empty()) {
        std::fprintf(stderr, "velnorzui_document_bench: the showcase server did not start\n");
        return false;
    }
    const std::string feed = server.baseUrl() + "/r_aww.json";
    std::vector<CaseReport> emptyRuns;
    std::vector<CaseReport> jumpRuns;
    // Both lists collect over all rounds, so the counts in the table are sums, while the memory
    // figures beside them are medians.
    std::vector<std::string> previewed;
    std::vector<std::string> asked;
    for (int round = 0; round < options.rounds; ++round) {
        std::fprintf(stderr, "round %d: the feed's jumps entered and left ...\n", round + 1);
        emptyRuns.push_back(runCase({"--case", "empty", "--root", options.resources}));
        // The log carries on from round to round. Its length just before the jumps marks where
        // this round's requests begin: with 120 lines already there, they start at index 120.
        const std::size_t logFrom = linesOf(log).size();
        jumpRuns.push_back(runCase(
            {"--case", "feed-jumps", "--root", options.resources, "--document", feed, "--request-log", log}));
        const std::vector<std::string> lines = linesOf(log);
        // Taken whole, previews included, so the "all" column contains what the "previewed" column
        // shows. std::min keeps the start within the list should the log be shorter than before.
        asked.insert(asked.end(),
                     lines.begin() + static_cast<std::ptrdiff_t>(std::min(logFrom, lines.size())),
                     lines.end());
        // The spans come as "12-15,40-42". The first stands for the lines with index 12, 13 and
        // 14, since the end is not included. They count from the start of the log, not from
        // `logFrom`.
        std::istringstream spans(jumpRuns.back().text("preview_lines"));
        for (std::string span; std::getline(spans, span, ',');) {
            const std::size_t dash = span.find('-');
            // An item without a dash is no span and is skipped; this also covers empty items.
            if (dash == std::string::npos) {
                continue;
            }
            // Both ends are limited to the lines read, so a span that reaches past the log cannot
            // lead the iterators out of the list.
            const std::size_t from = std::min<std::size_t>(std::stoul(span.substr(0, dash)), lines.size());
            const std::size_t to = std::min<std::size_t>(std::stoul(span.substr(dash + 1)), lines.size());
            // std::max turns a span whose end lies before its start into an empty one.
            previewed.insert(previewed.end(), lines.begin() + static_cast<std::ptrdiff_t>(from),
                             lines.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
        }
    }
    const CaseReport empty = medianOf(emptyRuns);
    const CaseReport jumps = medianOf(jumpRuns);
    std::printf(
        "\nFeed jumps: a feed of %d photographs from the showcase server; the pointer comes over each jump\n"
        "in turn, the wheel zooms about its target's centre until the picture's screen is current, then\n"
        "out as many steps until the feed is current, which then goes back to its first view.\n"
        "Memory: the program's peak (high-water mark) against the same program on an empty screen and\n"
        "the most texture bytes the window showed in one frame; levels: the picture levels the server was\n"
        "asked for while a jump's screen was only seen through it, against all asked for\n",
        kPhotos);
    // Prints the whole report rather than just the error, and gives up before any figure is worked
    // out from a failed run.
    for (const CaseReport* report : {&empty, &jumps}) {
        if (failed(*report)) {
            std::printf("failed: %s\n", report->toLine().c_str());
            return false;
        }
    }
    const double shown = jumps.number("textures_shown_bytes") / kMib;
    // What the jumps may use at their peak: the empty program's resident memory, the most texture
    // bytes shown at once counted twice, and fixed headroom. With 80 MiB empty and 30 MiB shown
    // that is 80 + 2 * 30 + 32 = 172 MiB.
    const double budget = empty.number("end_rss_mib") + 2 * shown + kHeadroomMib;
    std::printf("%-44s %9.1f MiB\n", "empty window (resident after 3 s)", empty.number("end_rss_mib"));
    std::printf("%-44s %9.1f MiB\n", "empty window (peak)", empty.number("peak_mib"));
    std::printf("%-44s %9.1f MiB\n", "textures shown (most in one frame)", shown);
    std::printf("%-44s %9.1f MiB\n", "textures cached (most at once)",
                jumps.number("textures_cached_bytes") / kMib);
    std::printf("%-44s %9.1f MiB\n", "peak while entering and leaving", jumps.number("peak_mib"));
    std::printf("%-44s %9.1f MiB\n", "resident after the last jump", jumps.number("end_rss_mib"));
    std::printf("%-44s %9.0f / %.0f / %.0f\n", "jumps entered / left / on the feed", jumps.number("entered"),
                jumps.number("left"), jumps.number("jumps"));
    std::printf("%-12s %10s %10s\n", "level", "previewed", "all");
    bool closeUpsPreviewed = false;
    for (const char* level : {"screens", "thumbnails", "highlights", "medium", "pictures"}) {
        // Counts the requests of one level. A path for which levelOf() gives an empty name falls
        // under none of the five rows, so the rows need not add up to the number of requests.
        const auto count = [level](const std::vector<std::string>& paths) {
            return std::count_if(paths.begin(), paths.end(),
                                 [level](const std::string& path) { return levelOf(path) == level; });
        };
        std::printf("%-12s %10ld %10ld\n", level, static_cast<long>(count(previewed)),
                    static_cast<long>(count(asked)));
        // Remembers a "pictures" request made during a preview until the verdict below. The other
        // levels may be asked for by a preview.
        closeUpsPreviewed = closeUpsPreviewed || (std::string(level) == "pictures" && count(previewed) > 0);
    }
    const bool meets = jumps.number("peak_mib") <= budget;
    // Each jump has to be both entered and left. This has no line among the verdicts; it shows in
    // the "entered / left / on the feed" line above and in the result.
    const bool allEntered =
        jumps.number("entered") == jumps.number("jumps") && jumps.number("left") == jumps.number("jumps");
    // The budget is cut to whole MiB for the label only; the comparison uses the exact value, so
    // 172.9 prints as 172 but still allows 172.5.
    std::printf(
        "%-52s %s\n",
        ("peak <= empty + 2 x textures shown + 32 MiB (" + std::to_string(static_cast<int>(budget)) + " MiB)")
            .c_str(),
        meets ? "meets" : "MISSES");
    std::printf("%-52s %s\n", "a preview asks for no close-up (the level over the window's size)",
                closeUpsPreviewed ? "MISSES" : "meets");
    // All three conditions count, so a missed budget makes the whole benchmark end with 1 just as
    // a failed run does.
    return meets && allEntered && !closeUpsPreviewed;
}

// Returns 2, apart from the 1 of a failed measurement. The flags that runCase() passes to its
// children, such as `--case` and `--root`, are not listed, as they are not meant to be typed.
int usage() {
    std::fprintf(stderr,
                 "usage: velnorzui_document_bench [--sizes N,N,...] [--passes N] [--rounds N] [--no-local] "
                 "[--no-text] [--no-seamless] [--no-feed-jumps] [--pyramid] [--resources DIR]\n");
    return 2;
}

// The kinds of measured process, started by `runCase`.
int runOneCase(const std::string& kind, const std::string& root, const std::string& document, int passes,
               const std::string& requestLog) {
    // A chain of names with the program case as its end, so a kind that matches none of the others
    // runs that one. A new kind needs its name here and in the runCase() call that starts it.
    const CaseReport report = kind == "minimal"      ? bench::runMinimalLoop(passes)
                              : kind == "empty"      ? bench::runEmptyScreenCase(root)
                              : kind == "feed-jumps" ? bench::runFeedJumpsCase(root, document, requestLog)
                              : kind == "text"       ? bench::runTextZoomCase(root, document)
                              : kind == "seamless" ? bench::runSeamlessZoomCase(root, document == "read-back")
                              : kind == "opened"   ? bench::runOpenedCase(root, document)
                                                   : bench::runProgramCase(root, document, passes);
    // The one line runCase() reads back through the pipe, so the report must go to standard
    // output. The exit status repeats whether it holds an error.
    std::printf("%s\n", report.toLine().c_str());
    return report.text("error").empty() ? 0 : 1;
}

}  // namespace

// Plays two parts. With `--case` it is a child that measures one thing, prints its report and
// leaves; without it, it sets up the display and the documents, starts the children one at a time
// and prints the tables.
int main(int argc, char** argv) {
    Options options;
    std::string kind;
    std::string root;
    std::string document;
    std::string requestLog;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // A flag that needs a value but stands last matches none of the branches that ask for one
        // and so ends in usage().
        const bool hasValue = i + 1 < argc;
        if (flag == "--sizes" && hasValue) {
            options.sizes = parseSizes(argv[++i]);
        } else if (flag == "--passes" && hasValue) {
            // At least one, even for "0" or a word, which atoi reads as 0. For `--rounds` below,
            // the same limit ensures that medianOf() is given a run to work on.
            options.passes = std::max(1, std::atoi(argv[++i]));
        } else if (flag == "--rounds" && hasValue) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (flag == "--no-local") {
            options.local = false;
        } else if (flag == "--no-text") {
            options.text = false;
        } else if (flag == "--no-seamless") {
            options.seamless = false;
        } else if (flag == "--no-feed-jumps") {
            options.feedJumps = false;
        } else if (flag == "--request-log" && hasValue) {
            requestLog = argv[++i];
        } else if (flag == "--pyramid") {
            options.pyramid = true;
        } else if (flag == "--resources" && hasValue) {
            options.resources = argv[++i];
        } else if (flag == "--case" && hasValue) {
            kind = argv[++i];
        } else if (flag == "--root" && hasValue) {
            root = argv[++i];
        } else if (flag == "--document" && hasValue) {
            document = argv[++i];
        } else {
            return usage();
        }
    }
    // A child turns off here, before a display or a folder is made: it uses the display its parent
    // put into the environment.
    if (!kind.empty()) {
        return runOneCase(kind, root, document, options.passes, requestLog);
    }

    std::string error;
    // Held until main() returns, since the children open their windows on it.
    auto display = privatedisplay::PrivateDisplay::start({}, error);
    if (display == nullptr) {
        std::fprintf(stderr, "velnorzui_document_bench: no display: %s\n", error.c_str());
        return 1;
    }
    // Inherited by each child. The two variables removed belong to the user's own session: an X
    // authority file for another display, and a Wayland socket that SDL could choose over this
    // one.
    setenv("DISPLAY", display->name().c_str(), 1);
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");

    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal. Once the folder exists, each return from main() removes it first.
    char folder[] = "/tmp/velnorzui-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::fprintf(stderr, "velnorzui_document_bench: no temporary folder\n");
        return 1;
    }
    const std::string generatedRoot = folder;
    // A document to be run by the program case, with the root its resources are found under.
    struct Case {
        std::string name;
        std::string root;
        std::string document;
        int widgets;  // how many the build must give; 0: at least one
    };
    std::vector<Case> cases;
    if (options.local) {
        cases.push_back({"local example", options.resources, "data/root_screen.json", 0});
    }
    // The text page is written into the same root much later, so the root is prepared for it even
    // when no sizes are given.
    if (!options.sizes.empty() || options.text || options.pyramid) {
        if (!bench::GeneratedDocuments::prepare(generatedRoot, options.resources, error)) {
            std::fprintf(stderr, "velnorzui_document_bench: %s\n", error.c_str());
            std::filesystem::remove_all(generatedRoot);
            return 1;
        }
        for (const int size : options.sizes) {
            const std::string name = bench::GeneratedDocuments::write(generatedRoot, size);
            if (name.empty()) {
                std::fprintf(stderr, "velnorzui_document_bench: cannot write the document of %d widgets\n",
                             size);
                std::filesystem::remove_all(generatedRoot);
                return 1;
            }
            // The size doubles as the number of widgets the build must report, checked after each
            // run.
            cases.push_back({std::to_string(size) + " widgets", generatedRoot, name, size});
            // The same view and neighbourhood without the rest of the canvas, to compare with.
            int neighbours = 0;
            // Also sets `neighbours`, the number of widgets in the smaller document, which is
            // needed both for the test below and for the check of the build.
            const std::string around =
                bench::GeneratedDocuments::writeNeighbourhood(generatedRoot, size, neighbours);
            if (around.empty()) {
                std::fprintf(
                    stderr, "velnorzui_document_bench: cannot write the neighbourhood of %d widgets\n", size);
                std::filesystem::remove_all(generatedRoot);
                return 1;
            }
            // When the neighbourhood holds all the widgets it is no smaller than the document
            // itself, and running it would compare the case with its equal. The size then has one
            // case and no row in the neighbourhood table.
            if (neighbours < size) {
                cases.push_back(
                    {std::to_string(size) + kNeighbourhoodSuffix, generatedRoot, around, neighbours});
            }
        }
        if (options.pyramid) {
            std::fprintf(stderr, "cutting the 40,000 x 40,000 pyramid with vips dzsave ...\n");
            const std::string name = bench::GigapixelPyramid::write(generatedRoot, error);
            if (name.empty()) {
                std::fprintf(stderr, "velnorzui_document_bench: %s\n", error.c_str());
                std::filesystem::remove_all(generatedRoot);
                return 1;
            }
            // The whole pyramid is expected to be built as exactly one widget.
            cases.push_back({"pyramid 40k", generatedRoot, name, 1});
        }
    }

    const std::string passes = std::to_string(options.passes);
    std::fprintf(stderr, "display %s\n", display->name().c_str());
    std::vector<Measured> rows;
    bool anyFailed = false;
    // Round after round over all cases, so that a noisy spell of the machine spreads over them.
    std::vector<std::vector<CaseReport>> programRuns(cases.size());
    // Kept by case index like `programRuns`, so that run n of a case and the minimal run just
    // before it lie at the same place.
    std::vector<std::vector<CaseReport>> minimalRuns(cases.size());
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t index = 0; index < cases.size(); ++index) {
            const Case& measured = cases[index];
            std::fprintf(stderr, "round %d: %s ...\n", round + 1, measured.name.c_str());
            // Run directly before the program and for as many passes, so that both see the machine
            // in much the same state.
            minimalRuns[index].push_back(runCase({"--case", "minimal", "--passes", passes}));
            programRuns[index].push_back(runCase({"--case", "program", "--root", measured.root, "--document",
                                                  measured.document, "--passes", passes}));
            // A document that built fewer widgets than it holds would measure the wrong thing.
            CaseReport& program = programRuns[index].back();
            const double built = program.number("widgets");
            // A known size must be met exactly, an unknown one (0) needs at least one widget:
            // 9,990 built of 10,000 gives "built-9990-widgets". A run that already failed keeps
            // its own error.
            if (!failed(program) && (measured.widgets > 0 ? built != measured.widgets : built < 1)) {
                program.set("error", "built-" + std::to_string(static_cast<long>(built)) + "-widgets");
            }
            anyFailed = anyFailed || failed(programRuns[index].back()) || failed(minimalRuns[index].back());
        }
    }
    // Medians are taken only now, when each case has its runs from all rounds. A single failed
    // round therefore shows as a failed row.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        rows.push_back({cases[index].name, medianOf(programRuns[index]), medianOf(minimalRuns[index])});
    }
    printDocuments(rows);
    printFrames(rows, options.passes);
    printCalls(rows);
    printScaling(rows);
    printAgainstNeighbourhood(rows);
    printPyramids(rows);
    // Opens the shipped local example, so it goes along with `--no-local`.
    if (options.local) {
        std::vector<CaseReport> openedRuns;
        for (int round = 0; round < options.rounds; ++round) {
            std::fprintf(stderr, "round %d: opened from the home screen ...\n", round + 1);
            openedRuns.push_back(runCase(
                {"--case", "opened", "--root", options.resources, "--document", "data/root_screen.json"}));
            anyFailed = anyFailed || failed(openedRuns.back());
        }
        printOpened(medianOf(openedRuns));
    }
    if (options.text) {
        const std::string page = bench::GeneratedDocuments::writeTextPage(generatedRoot);
        std::vector<CaseReport> textRuns;
        // With no page written the loop does not run at all, and the empty list is turned into an
        // error below, since medianOf() needs at least one run.
        for (int round = 0; round < options.rounds && !page.empty(); ++round) {
            std::fprintf(stderr, "round %d: text zoom ...\n", round + 1);
            textRuns.push_back(runCase({"--case", "text", "--root", generatedRoot, "--document", page}));
        }
        CaseReport text;
        if (textRuns.empty()) {
            text.set("error", "no-text-page");
        } else {
            text = medianOf(textRuns);
        }
        anyFailed = anyFailed || failed(text);
        printTextZoom(text);
    }
    if (options.seamless) {
        // The call stands before `|| anyFailed` so that it takes place even after an earlier
        // failure; the other way round, the short circuit would skip the measurement and its
        // table.
        anyFailed = !measureSeamlessZoom(options) || anyFailed;
    }
    if (options.feedJumps) {
        // Called first for the same reason. Its photographs and request log go into the temporary
        // folder, which is why that is removed only afterwards.
        anyFailed = !measureFeedJumps(options, generatedRoot) || anyFailed;
    }
    std::filesystem::remove_all(generatedRoot);
    // One failed run, wrong widget count or missed requirement anywhere is enough for 1, though
    // the tables have been printed by then.
    return anyFailed ? 1 : 0;
}
