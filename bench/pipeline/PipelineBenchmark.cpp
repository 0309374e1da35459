// The loading pipeline on a feed of photographs: velnorzui-showcase on 127.0.0.1 serves 20
// generated JPEGs of 1-2 megapixels as the feed the home screen's first remote jump opens, once
// as fast as it can and once holding every answer back 50 ms. For each, side by side: time from
// opening the feed to all thumbnails shown against fetching the same files with curl; frame
// intervals while the pictures stream in and at rest; bytes fetched against the bytes of the
// pictures shown; requests and connections the server saw; peak memory against an empty window.
//
// Run under a private X server: xvfb-run -a -s "-screen 0 1280x1024x24" build/velnorzui_pipeline_bench
// The program runs in child processes of this one (see FeedSession.h), one at a time, three
// sessions for each server; every figure is the median over the sessions.

#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CurlFetch.h"
#include "FeedSession.h"
#include "ShowcaseProcess.h"
#include "SyntheticPhotos.h"

namespace {

using namespace pipeline_bench;
using Results = std::map<std::string, double>;

constexpr int kPictures = 20;
// Each entry gets a server of its own and becomes one column of the report; 0 is headed "no
// delay".
constexpr int kDelays[] = {0, 50};
// The report's row label spells this number out as "6 in parallel", so the two have to change
// together.
constexpr int kParallelConnections = 6;
constexpr int kCurlRepeats = 3;
constexpr int kSessions = 3;
// The window size serves here to work out the feed's initial zoom in readFeed, which decides the
// level counted for each image widget.
constexpr double kWindowWidth = 960.0;
constexpr double kWindowHeight = 640.0;

// [SECTION] Child processes

void printResults(const Results& results) {
    // The child's half of the exchange with runChild: pairs are separated by blanks, so a key must
    // contain neither a blank nor '='. Six significant digits are kept, so a count of 12345678
    // reaches the parent as 12345700.
    for (const auto& [key, value] : results) {
        std::printf("%s=%.6g ", key.c_str(), value);
    }
    std::printf("\n");
}

// Runs this same executable again with a mode argument that main recognises, and gathers the
// key=value words it prints. An empty result means the child could not be started; callers find
// out by looking for a key they need.
Results runChild(std::vector<std::string> arguments) {
    Results results;
    arguments.insert(arguments.begin(), "/proc/self/exe");
    ChildProcess child = startChild(std::move(arguments));
    if (child.pid < 0 || child.output == nullptr) {
        return results;
    }
    std::string text;
    char buffer[4096];
    size_t count = 0;
    // Output is read to its end before the wait: a child with more to print than its output can
    // buffer would never exit if it were waited for first.
    while ((count = std::fread(buffer, 1, sizeof buffer, child.output)) > 0) {
        text.append(buffer, count);
    }
    std::fclose(child.output);
    // The exit status is dropped, so a child that dies early shows itself only through missing
    // keys. The wait is still needed to keep it from staying behind as a zombie.
    waitpid(child.pid, nullptr, 0);
    std::istringstream pairs(text);
    std::string pair;
    while (pairs >> pair) {
        // Words without '=' are passed over, so other text on the child's output does no harm. For
        // "rest_p99=17.2" the split at the first '=' gives the key "rest_p99" and the number 17.2.
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            results[pair.substr(0, equals)] = std::atof(pair.c_str() + equals + 1);
        }
    }
    return results;
}

// [SECTION] The feed as curl sees it

struct FeedFiles {
    std::string documentUrl;
    // The report takes this off the bytes the server sent, so that the bytes of the pictures
    // remain.
    size_t documentBytes = 0;
    // Kept in document order with repeats, as the list curl fetches; the set of shown pictures
    // below counts a repeated address once.
    std::vector<std::string> thumbnails;
    // The distinct pictures the feed's initial view shows (the thumbnails and whatever each
    // image widget chooses at the initial zoom) and their bytes.
    size_t shownPictures = 0;
    double shownBytes = 0;
};

// Fetches the feed document and then every picture its initial view needs, to learn their sizes.
// Returns false as soon as one fetch fails or the document lacks its main members, and `feed` may
// then be partly filled.
bool readFeed(const std::string& baseUrl, FeedFiles& feed) {
    feed.documentUrl = baseUrl + "/r_aww.json";
    std::optional<std::string> body = fetchBody(feed.documentUrl);
    if (!body) {
        return false;
    }
    feed.documentBytes = body->size();
    rapidjson::Document document;
    document.Parse(body->c_str());
    // A document that failed to parse is not an object, so this one test covers bad JSON too.
    // IsObject has to come first because HasMember may only be asked of an object.
    if (!document.IsObject() || !document.HasMember("viewport") || !document.HasMember("widgets")) {
        return false;
    }
    const auto& viewport = document["viewport"];
    // The smaller ratio makes the whole viewport fit the window: a viewport of 1920 by 1600 gives
    // 0.5 across and 0.4 down, so the zoom is 0.4.
    const double zoom = std::min(kWindowWidth / viewport["width"].GetDouble(),
                                 kWindowHeight / viewport["height"].GetDouble());
    std::set<std::string> shown;
    for (const auto& widget : document["widgets"].GetArray()) {
        const std::string type = widget["widget"].GetString();
        if (type == "jump") {
            feed.thumbnails.emplace_back(widget["image_normal"].GetString());
            shown.insert(feed.thumbnails.back());
        } else if (type == "image") {
            const auto& images = widget["images"];
            rapidjson::SizeType best = 0;
            for (rapidjson::SizeType index = 1; index < images.Size(); ++index) {
                // The level whose target scale lies nearest the zoom wins, measured as a plain
                // difference. With scales 0.25, 0.5 and 1 at zoom 0.4 the distances are 0.15, 0.1
                // and 0.6, so the second is taken; on a tie the earlier one stays.
                if (std::fabs(images[index]["target_scale"].GetDouble() - zoom) <
                    std::fabs(images[best]["target_scale"].GetDouble() - zoom)) {
                    best = index;
                }
            }
            shown.insert(images[best]["image_path"].GetString());
        }
    }
    for (const std::string& url : shown) {
        std::optional<std::string> picture = fetchBody(url);
        if (!picture) {
            // One missing picture fails the whole feed, since a partial sum would make the ratio
            // of fetched to shown bytes look larger than it is.
            return false;
        }
        feed.shownBytes += static_cast<double>(picture->size());
    }
    feed.shownPictures = shown.size();
    return true;
}

// For an even count this is the upper of the two middle values; the three sessions or curl runs
// give the true middle one. An empty list yields -1, the same mark for "no figure" that value()
// uses.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

// [SECTION] One run against one server

struct Run {
    int delay = 0;
    // False until the feed has been read and curl timed, and cleared again when a session fails.
    // The report then prints "failed" in each cell of this run's column.
    bool ok = false;
    FeedFiles feed;
    // The curl times are in seconds while the sessions report milliseconds, so the report converts
    // before it compares them.
    double curlSequential = -1;
    double curlParallel = -1;
    double curlDocument = -1;
    Results session;
    Results opening;
};

// Starts a server, reads the feed, times curl, then runs the feed sessions and the opening
// sessions, strictly one after the other so that they don't compete. The server object lives until
// the return, so it is stopped before the next delay is measured.
Run measure(const std::filesystem::path& folder, int delay) {
    Run run;
    run.delay = delay;
    ShowcaseProcess server(VELNORZUI_SHOWCASE_PROGRAM, folder, delay);
    if (server.baseUrl().empty() || !readFeed(server.baseUrl(), run.feed)) {
        std::fprintf(stderr, "pipeline bench: the showcase server did not serve the feed\n");
        return run;
    }
    std::vector<double> sequential;
    std::vector<double> parallel;
    // The two ways of fetching take turns, so a slow drift in the machine's load falls on both
    // alike.
    for (int repeat = 0; repeat < kCurlRepeats; ++repeat) {
        sequential.push_back(fetchSequentially(run.feed.documentUrl, run.feed.thumbnails));
        parallel.push_back(fetchInParallel(run.feed.documentUrl, run.feed.thumbnails, kParallelConnections));
    }
    run.curlSequential = median(sequential);
    run.curlParallel = median(parallel);
    std::vector<double> document;
    for (int repeat = 0; repeat < kCurlRepeats; ++repeat) {
        // With no thumbnails in the list, only the document is fetched.
        document.push_back(fetchSequentially(run.feed.documentUrl, {}));
    }
    run.curlDocument = median(document);

    // Each figure is the median over the sessions, each session a fresh program process.
    std::map<std::string, std::vector<double>> figures;
    run.ok = true;
    for (int session = 0; session < kSessions; ++session) {
        // The server's counts are running totals, so each session needs its own starting point;
        // this also keeps the traffic of readFeed, curl and earlier sessions out of the figures.
        std::optional<Served> before = server.served();
        Results results = runChild({"--feed-session", server.baseUrl(), std::to_string(server.pid())});
        // The child has already sent the signal at the end of its rest, so here the line is only
        // read. Calling served() instead would ask for a second line and leave every later reading
        // one line behind.
        std::optional<Served> initialView = server.readServed();
        std::optional<Served> after = server.served();
        // The test is for the presence of the key: a session that hit the time limit reports -1
        // and still enters the median.
        if (!before || !initialView || !after || results.count("thumbnails_ms") == 0) {
            run.ok = false;
            break;
        }
        // With 100 requests before the session and 141 at the end of the rest, the initial view
        // made 41. What was sent between that reading and the last one belongs to the glide.
        const Served served = *initialView - *before;
        results["served_connections"] = static_cast<double>(served.connections);
        results["served_requests"] = static_cast<double>(served.requests);
        results["served_body_bytes"] = static_cast<double>(served.bodyBytes);
        results["zoom_body_bytes"] = static_cast<double>((*after - *initialView).bodyBytes);
        for (const auto& [key, figure] : results) {
            figures[key].push_back(figure);
        }
    }
    for (const auto& [key, values] : figures) {
        run.session[key] = median(values);
    }
    std::map<std::string, std::vector<double>> openings;
    // Skipped altogether once a feed session has failed, because the column would be printed as
    // failed anyway.
    for (int session = 0; session < kSessions && run.ok; ++session) {
        const Results results = runChild({"--opening-session", server.baseUrl()});
        if (results.count("fetched_ms") == 0 || results.count("kept_ms") == 0) {
            run.ok = false;
            break;
        }
        for (const auto& [key, figure] : results) {
            openings[key].push_back(figure);
        }
    }
    for (const auto& [key, values] : openings) {
        run.opening[key] = median(values);
    }
    return run;
}

// [SECTION] Report

double value(const Results& results, const char* key) {
    // A missing figure reads as -1 rather than 0, so that it stands apart from a count that really
    // is zero.
    auto found = results.find(key);
    return found == results.end() ? -1.0 : found->second;
}

void row(const char* label, const std::vector<std::string>& cells) {
    // Widths are minimums: a longer label or cell is printed whole and pushes the rest of its row
    // to the right.
    std::printf("  %-46s", label);
    for (const std::string& cell : cells) {
        std::printf(" %24s", cell.c_str());
    }
    std::printf("\n");
}

// The attribute has the compiler check the arguments against the pattern, as it does for printf.
// Text beyond 127 characters is cut off, which leaves ample room for a table cell.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    char text[128];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

void report(const std::vector<std::filesystem::path>& photos, const std::vector<Run>& runs,
            const Results& empty) {
    double photoBytes = 0;
    for (const auto& photo : photos) {
        photoBytes += static_cast<double>(std::filesystem::file_size(photo));
    }
    std::printf(
        "velnorzui pipeline benchmark: %zu generated JPEG photographs of 1.0-2.0 MP, %.1f MB in all\n",
        photos.size(), photoBytes / 1e6);
    std::vector<std::string> heads;
    for (const Run& run : runs) {
        heads.push_back(run.delay == 0 ? "no delay" : format("%d ms per answer", run.delay));
    }
    row("", heads);
    // Builds one row's cells, one for each run in column order. `make` is called only for runs
    // that succeeded, so the lambdas below needn't test for failure.
    auto cells = [&runs](auto make) {
        std::vector<std::string> out;
        for (const Run& run : runs) {
            out.push_back(run.ok ? make(run) : std::string("failed"));
        }
        return out;
    };
    const double emptyMegabytes = value(empty, "peak_rss_kb") / 1024.0;
    row("open feed -> all thumbnails shown", cells([](const Run& r) {
            return format("%.0f ms (%.0f of %.0f)", value(r.session, "thumbnails_ms"),
                          value(r.session, "jumps_shown"), value(r.session, "jumps"));
        }));
    row("curl, document + thumbnails, sequential",
        cells([](const Run& r) { return format("%.0f ms", r.curlSequential * 1000); }));
    row("curl, document + thumbnails, 6 in parallel",
        cells([](const Run& r) { return format("%.0f ms", r.curlParallel * 1000); }));
    // Both sides are in seconds here: 300 ms for the program against 0.15 s for curl prints 2.00x,
    // twice curl's time.
    row("  ratio to curl sequential / parallel", cells([](const Run& r) {
            const double program = value(r.session, "thumbnails_ms") / 1000.0;
            return format("%.2fx / %.2fx", program / r.curlSequential, program / r.curlParallel);
        }));
    row("open feed -> feed screen shown (fetched)",
        cells([](const Run& r) { return format("%.1f ms", value(r.opening, "fetched_ms")); }));
    row("  curl, the document alone",
        cells([](const Run& r) { return format("%.1f ms", r.curlDocument * 1000); }));
    row("  frames opening p50/p99/max ms, over 33 ms", cells([](const Run& r) {
            return format("%.1f / %.1f / %.1f, %.0f", value(r.opening, "fetched_p50"),
                          value(r.opening, "fetched_p99"), value(r.opening, "fetched_max"),
                          value(r.opening, "fetched_over33"));
        }));
    row("open feed again -> shown (document kept)",
        cells([](const Run& r) { return format("%.1f ms", value(r.opening, "kept_ms")); }));
    row("  frames opening p50/p99/max ms, over 33 ms", cells([](const Run& r) {
            return format("%.1f / %.1f / %.1f, %.0f", value(r.opening, "kept_p50"),
                          value(r.opening, "kept_p99"), value(r.opening, "kept_max"),
                          value(r.opening, "kept_over33"));
        }));
    row("last picture arrived after",
        cells([](const Run& r) { return format("%.0f ms", value(r.session, "stream_ms")); }));
    row("frames while streaming p50/p99/max ms", cells([](const Run& r) {
            return format("%.1f / %.1f / %.1f", value(r.session, "stream_p50"),
                          value(r.session, "stream_p99"), value(r.session, "stream_max"));
        }));
    row("  frames over 33 ms while streaming", cells([](const Run& r) {
            return format("%.0f of %.0f", value(r.session, "stream_over33"),
                          value(r.session, "stream_frames"));
        }));
    row("frames at rest p50/p99/max ms", cells([](const Run& r) {
            return format("%.1f / %.1f / %.1f", value(r.session, "rest_p50"), value(r.session, "rest_p99"),
                          value(r.session, "rest_max"));
        }));
    row("  frames over 33 ms at rest", cells([](const Run& r) {
            return format("%.0f of %.0f", value(r.session, "rest_over33"), value(r.session, "rest_frames"));
        }));
    // The lower bound keeps the division away from zero. A p99 of 20 ms while streaming against 16
    // ms at rest prints 1.25x.
    row("  p99 streaming / p99 at rest", cells([](const Run& r) {
            return format("%.2fx",
                          value(r.session, "stream_p99") / std::max(0.001, value(r.session, "rest_p99")));
        }));
    row("glide onto a picture -> sharper level fades in",
        cells([](const Run& r) { return format("%.0f ms", value(r.session, "sharper_ms")); }));
    row("  frames p50/p99/max ms, over 33 ms", cells([](const Run& r) {
            return format("%.1f / %.1f / %.1f, %.0f", value(r.session, "zoom_p50"),
                          value(r.session, "zoom_p99"), value(r.session, "zoom_max"),
                          value(r.session, "zoom_over33"));
        }));
    row("  picture bytes fetched for it",
        cells([](const Run& r) { return format("%.3f MB", value(r.session, "zoom_body_bytes") / 1e6); }));
    // The server counts the document's bytes along with the pictures', so 5020000 bytes served
    // with a document of 20000 print as 5.00 MB.
    row("picture bytes fetched for the initial view", cells([](const Run& r) {
            return format("%.2f MB", (value(r.session, "served_body_bytes") - r.feed.documentBytes) / 1e6);
        }));
    row("bytes of the pictures shown (initial view)", cells([](const Run& r) {
            return format("%.3f MB (%.0f files)", r.feed.shownBytes / 1e6,
                          static_cast<double>(r.feed.shownPictures));
        }));
    row("  fetched / shown", cells([](const Run& r) {
            return format("%.1fx",
                          (value(r.session, "served_body_bytes") - r.feed.documentBytes) / r.feed.shownBytes);
        }));
    row("  requests / connections opened", cells([](const Run& r) {
            return format("%.0f / %.0f", value(r.session, "served_requests"),
                          value(r.session, "served_connections"));
        }));
    row("texture bytes shown at the end",
        cells([](const Run& r) { return format("%.1f MB", value(r.session, "texture_bytes") / 1048576.0); }));
    row("peak memory",
        cells([](const Run& r) { return format("%.1f MB", value(r.session, "peak_rss_kb") / 1024.0); }));
    // A yardstick to read the peak memory above against: an empty window of 60 MB and 40 MB of
    // textures give 60 + 80 + 32 = 172 MB.
    row("  empty window + 2 x textures shown + 32 MB", cells([emptyMegabytes](const Run& r) {
            return format("%.1f MB", emptyMegabytes + 2 * value(r.session, "texture_bytes") / 1048576.0 + 32);
        }));
    // Printed without row() because the empty window is measured once and doesn't depend on a
    // server's delay.
    std::printf("  %-46s %24s\n", "empty SDL/GL window, peak memory",
                format("%.1f MB", emptyMegabytes).c_str());
    std::printf("  %-46s %24s\n", "empty SDL/GL window, frames p50/p99/max ms",
                format("%.1f / %.1f / %.1f", value(empty, "rest_p50"), value(empty, "rest_p99"),
                       value(empty, "rest_max"))
                    .c_str());
    std::printf(
        "(MB: 10^6 bytes for transfers, 2^20 for memory; medians of %d program sessions and %d curl runs)\n",
        kSessions, kCurlRepeats);
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes come before everything else, so a child started by runChild does its one
    // session and leaves without making a folder or a server. Arguments that match no mode start
    // the full benchmark.
    if (argc == 4 && std::strcmp(argv[1], "--feed-session") == 0) {
        printResults(runFeedSession(argv[2], static_cast<pid_t>(std::atol(argv[3]))));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--opening-session") == 0) {
        printResults(runOpeningSession(argv[2]));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--empty-window") == 0) {
        printResults(runEmptyWindowSession());
        return 0;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "pipeline bench: needs an X display; run it under xvfb-run -a\n");
        return 1;
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velnorzui-pipeline-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("pipeline bench: mkdtemp");
        return 1;
    }
    const std::filesystem::path folder(pattern);
    const std::vector<std::filesystem::path> photos = writeSyntheticPhotos(folder, kPictures);

    std::vector<Run> runs;
    for (int delay : kDelays) {
        runs.push_back(measure(folder, delay));
    }
    const Results empty = runChild({"--empty-window"});
    // Has to run before the folder is removed, as it asks for the size of each photograph on disk.
    report(photos, runs, empty);

    std::error_code ignored;
    // The overload with an error code doesn't throw, so a folder that can't be removed leaves the
    // exit status to the runs alone.
    std::filesystem::remove_all(folder, ignored);
    const bool allRan = std::all_of(runs.begin(), runs.end(), [](const Run& run) { return run.ok; });
    return allRan ? 0 : 1;
}
