#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velnorzui::showcase {

// One picture feed to serve: its name (served as /r_NAME.json) and the folder of its pictures.
struct FeedOption {
    std::string name;
    std::filesystem::path folder;
};

// What the command line asked for. An empty feed list means "the two shipped feeds"; an empty
// base URL means "http://127.0.0.1:<the bound port>".
struct ShowcaseOptions {
    static constexpr int kDefaultPort = 8642;

    int port = kDefaultPort;
    std::string baseUrl;
    std::string bindAddress = "127.0.0.1";
    std::vector<FeedOption> feeds;
    // A published site folder served at the root; empty for none.
    std::filesystem::path site;
    // Where the feeds are published at start-up, kept for the next start; empty means a temporary
    // folder of this start's own (so servers started side by side never share one).
    std::filesystem::path cache;
    // Every answer is held back this long (tests and benchmarks stand in a distant server).
    int responseDelayMilliseconds = 0;
    // Where the path of every request answered is written, a line each; empty for nowhere.
    std::filesystem::path requestLog;
    bool helpRequested = false;
};

// Either the options or a message that says what is wrong with the command line.
struct OptionsResult {
    std::optional<ShowcaseOptions> options;
    std::string error;
};

// Reads the arguments after the program name.
OptionsResult parseShowcaseOptions(const std::vector<std::string>& arguments);

// The usage text printed for --help and after a command-line error.
std::string showcaseUsage();

// A feed name is what follows "r_" in a document's path: letters, digits, '-' and '_'.
bool isValidFeedName(const std::string& name);

// The shipped feeds "aww" and "lolcats": next to an installed executable
// (<prefix>/share/velnorzui-showcase/feeds) or else in the source tree. Empty when neither holds them.
std::vector<FeedOption> defaultFeeds(const std::filesystem::path& executable);

}  // namespace velnorzui::showcase
