// velnorzui-showcase: serves the picture-feed screens that velnorzui's home screen opens.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "printable/PrintableText.h"
#include "showcase/Catalogue.h"
#include "showcase/FeedFolder.h"
#include "showcase/ShowcaseOptions.h"
#include "showcase/ShowcaseServer.h"

using namespace velnorzui::showcase;

namespace {

// SIGUSR1 asks for the counts so far (benchmarks read them between runs). The signal is blocked
// before any thread starts, so only the returned thread ever takes it, outside any signal handler;
// it ends when it is sent SIGUSR1 after `finished` is set.
std::thread reportStatisticsOnRequest(const ShowcaseServer& server, const std::atomic<bool>& finished) {
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    return std::thread([&server, &finished, wanted] {
        for (;;) {
            int signal = 0;
            // sigwait returns an error number instead of setting errno. Leaving on failure keeps a
            // wait that cannot succeed from turning into a busy loop.
            if (sigwait(&wanted, &signal) != 0 || finished) {
                return;
            }
            ServerStatistics counts = server.statistics();
            std::printf("velnorzui-showcase served connections=%llu requests=%llu body_bytes=%llu\n",
                        static_cast<unsigned long long>(counts.connections),
                        static_cast<unsigned long long>(counts.requests),
                        static_cast<unsigned long long>(counts.bodyBytes));
            // Standard output is block buffered when it goes to a pipe or a file, so without the
            // flush a reader would not see the counts until the buffer fills or the program ends.
            std::fflush(stdout);
        }
    });
}

// Every open connection takes a descriptor: the soft limit (often 1024) goes up to the hard one,
// so the server's own connection limit is what refuses clients.
void allowManyConnections() {
    rlimit limit{};
    // Raising the soft limit as far as the hard one needs no privilege. If either call fails, the
    // old limit stays and the server starts all the same.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A new thread inherits the mask of the thread that creates it, so main calls this before anything
// else. Left unblocked, SIGUSR1 would by default end the process.
void blockStatisticsSignal() {
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &wanted, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    blockStatisticsSignal();
    allowManyConnections();
    OptionsResult parsed = parseShowcaseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Exit status 2 marks a bad command line; the later failures in main give 1.
    if (!parsed.options) {
        std::cerr << "velnorzui-showcase: " << velnorzui::printable::escapeControls(parsed.error) << "\n"
                  << showcaseUsage();
        return 2;
    }
    ShowcaseOptions& options = *parsed.options;
    if (options.helpRequested) {
        std::cout << showcaseUsage();
        return 0;
    }

    if (options.feeds.empty()) {
        std::error_code error;
        // If the link cannot be read, defaultFeeds gets an empty path. The error itself is not
        // looked at: the check on the resulting list decides whether to go on.
        options.feeds = defaultFeeds(std::filesystem::read_symlink("/proc/self/exe", error));
        if (options.feeds.empty()) {
            std::cerr << "velnorzui-showcase: the shipped feeds were not found; give --feed NAME=FOLDER\n";
            return 1;
        }
    }
    std::vector<FeedFolder> feeds;
    for (const FeedOption& option : options.feeds) {
        // One unreadable folder stops the start here, before a port is taken or anything is
        // published.
        auto feed = scanFeedFolder(option.name, option.folder);
        if (!feed) {
            std::cerr << "velnorzui-showcase: "
                      << velnorzui::printable::escapeControls(option.folder.string())
                      << " is not a readable folder\n";
            return 1;
        }
        feeds.push_back(std::move(*feed));
    }

    ShowcaseServer server;
    server.setResponseDelay(std::chrono::milliseconds(options.responseDelayMilliseconds));
    if (!options.requestLog.empty() && !server.setRequestLog(options.requestLog)) {
        std::cerr << "velnorzui-showcase: cannot write the request log "
                  << velnorzui::printable::escapeControls(options.requestLog.string()) << "\n";
        return 1;
    }
    // Binding comes before the catalogue is built because the default base URL contains the port
    // that bind reports, and publishing needs that URL.
    auto port = server.bind(options.bindAddress, options.port);
    if (!port) {
        std::cerr << "velnorzui-showcase: cannot listen on "
                  << velnorzui::printable::escapeControls(options.bindAddress) << ":" << options.port << "\n";
        return 1;
    }
    // Without a given base URL the feeds are published for clients on this machine, whatever
    // address the server is bound to. Clients elsewhere need the option set.
    std::string baseUrl =
        options.baseUrl.empty() ? "http://127.0.0.1:" + std::to_string(*port) : options.baseUrl;
    Catalogue built = buildCatalogue(feeds, baseUrl, std::cerr, options.cache);
    if (!options.site.empty() && !built.mountSite(options.site)) {
        std::cerr << "velnorzui-showcase: " << velnorzui::printable::escapeControls(options.site.string())
                  << " is not a readable folder\n";
        return 1;
    }
    // The catalogue is const from here on, so every add and mountSite has to come before this
    // line.
    auto catalogue = std::make_shared<const Catalogue>(std::move(built));

    std::atomic<bool> finished{false};
    // The thread keeps references to `server` and `finished`, so it must be joined before main
    // returns and destroys them.
    std::thread reporter = reportStatisticsOnRequest(server, finished);
    std::cout << "velnorzui-showcase listening on http://" << options.bindAddress << ":" << *port
              << std::endl;
    const bool served = server.serve(catalogue);
    // The flag is set before the signal is sent. In the other order the thread could print its
    // counts, wait again and leave the join hanging.
    finished = true;
    // The signal is aimed at the reporter alone. Being blocked, it stays pending if the thread is
    // not in sigwait at that moment, so the wake-up is not lost.
    pthread_kill(reporter.native_handle(), SIGUSR1);
    reporter.join();
    return served ? 0 : 1;
}
