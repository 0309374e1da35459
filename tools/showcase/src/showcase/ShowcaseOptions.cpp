/*
 * Turns the command line into ShowcaseOptions or a single message, and finds the shipped feeds.
 * Arguments are read from left to right and the first mistake ends the parse, so no half-filled
 * options come back with an error. A repeated option replaces its earlier value, except --feed,
 * which adds to a list. Values left empty keep the meaning the header gives them; nothing is
 * filled in here.
 */
#include "showcase/ShowcaseOptions.h"

#include <charconv>
#include <system_error>

#include "publish/OptionArguments.h"

namespace velnorzui::showcase {

namespace {

using publish::isOption;
using publish::optionValue;

constexpr int kHighestPort = 65535;
// A minute: more than any test wants, less than any client waits.
constexpr int kLongestDelayMilliseconds = 60000;

// The whole text must be one decimal number in range. from_chars skips no blanks and takes no plus
// sign; "80x" stops at the x and fails the end test, an empty text is an error, and so is a number
// too large for an int.
std::optional<int> parseNumber(const std::string& text, int lowest, int highest) {
    int number = -1;
    const char* end = text.data() + text.size();
    auto [last, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || last != end || number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

std::optional<int> parsePort(const std::string& text) {
    return parseNumber(text, 0, kHighestPort);
}

}  // namespace

bool isValidFeedName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    // Plain ASCII ranges keep the locale out of it and refuse bytes above 127. A '/' or '.' is
    // refused too, so the name stays within one segment of the document's path.
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

OptionsResult parseShowcaseOptions(const std::vector<std::string>& arguments) {
    ShowcaseOptions options;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            // Reading goes on after this, so "--help --port x" gives the port error rather than
            // the help flag.
            options.helpRequested = true;
        } else if (isOption(argument, "--port")) {
            auto value = optionValue(arguments, index, "--port");
            // A missing value and a bad number both end as nullopt, so one message serves for the
            // two.
            auto port = value ? parsePort(*value) : std::nullopt;
            if (!port) {
                return {std::nullopt, "--port needs a number from 0 to 65535"};
            }
            options.port = *port;
        } else if (isOption(argument, "--base-url")) {
            auto value = optionValue(arguments, index, "--base-url");
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            if (!value || value->rfind("http://", 0) != 0) {
                return {std::nullopt, "--base-url needs a URL that starts with http://"};
            }
            while (!value->empty() && value->back() == '/') {
                value->pop_back();
            }
            options.baseUrl = *value;
        } else if (isOption(argument, "--bind")) {
            auto value = optionValue(arguments, index, "--bind");
            if (!value || value->empty()) {
                return {std::nullopt, "--bind needs an address"};
            }
            options.bindAddress = *value;
        } else if (isOption(argument, "--delay-ms")) {
            auto value = optionValue(arguments, index, "--delay-ms");
            auto delay = value ? parseNumber(*value, 0, kLongestDelayMilliseconds) : std::nullopt;
            if (!delay) {
                return {std::nullopt, "--delay-ms needs a number of milliseconds from 0 to 60000"};
            }
            options.responseDelayMilliseconds = *delay;
        } else if (isOption(argument, "--site") || isOption(argument, "--cache")) {
            // The two folder options differ only in their target; this name picks the value, the
            // message and the field.
            const std::string name = isOption(argument, "--site") ? "--site" : "--cache";
            auto value = optionValue(arguments, index, name);
            if (!value || value->empty()) {
                return {std::nullopt, name + " needs a folder"};
            }
            (name == "--site" ? options.site : options.cache) = *value;
        } else if (isOption(argument, "--request-log")) {
            auto value = optionValue(arguments, index, "--request-log");
            if (!value || value->empty()) {
                return {std::nullopt, "--request-log needs a file"};
            }
            options.requestLog = *value;
        } else if (isOption(argument, "--feed")) {
            auto value = optionValue(arguments, index, "--feed");
            // The first '=' splits, so a folder may contain more of them: "cats=/a=b" is the feed
            // "cats" in "/a=b". A missing value is mapped to npos to share the test below.
            size_t equals = value ? value->find('=') : std::string::npos;
            // npos has to be tested first, since the size is read through `value`, which may be
            // empty. An empty folder ("cats=") is refused here, an empty name ("=/a") by the name
            // check.
            if (equals == std::string::npos || equals + 1 == value->size()) {
                return {std::nullopt, "--feed needs NAME=FOLDER"};
            }
            FeedOption feed{value->substr(0, equals), value->substr(equals + 1)};
            if (!isValidFeedName(feed.name)) {
                return {std::nullopt, "a feed name may hold only letters, digits, '-' and '_'"};
            }
            // Two feeds of one name would claim the same /r_NAME.json.
            for (const FeedOption& other : options.feeds) {
                if (other.name == feed.name) {
                    return {std::nullopt, "the feed " + feed.name + " is given twice"};
                }
            }
            options.feeds.push_back(std::move(feed));
        } else {
            return {std::nullopt, "unknown argument: " + argument};
        }
    }
    return {options, {}};
}

std::string showcaseUsage() {
    return "usage: velnorzui-showcase [--port N] [--base-url URL] [--bind ADDRESS] [--feed NAME=FOLDER]...\n"
           "                          [--site FOLDER] [--cache FOLDER] [--delay-ms N] [--request-log FILE]\n"
           "  --port N            port to listen on (default 8642; 0 picks a free port)\n"
           "  --base-url URL      scheme and host written into the documents\n"
           "                      (default http://127.0.0.1:<port>)\n"
           "  --bind ADDRESS      address to listen on (default 127.0.0.1)\n"
           "  --feed NAME=FOLDER  serve the pictures of FOLDER at /r_NAME.json (repeatable;\n"
           "                      default: the shipped feeds aww and lolcats)\n"
           "  --site FOLDER       also serve a folder published by velnorzui-publish, at the root\n"
           "  --cache FOLDER      publish the feeds into FOLDER and keep them there for the next\n"
           "                      start (default: a temporary folder of this start's own)\n"
           "  --delay-ms N        hold every answer back N milliseconds, as a distant server\n"
           "                      would (for tests and benchmarks; default 0)\n"
           "  --request-log FILE  append the path of every request answered to FILE, a line each\n"
           "                      (for benchmarks)\n"
           "SIGUSR1 prints a line with the connections, requests and body bytes served so far.\n";
}

std::vector<FeedOption> defaultFeeds(const std::filesystem::path& executable) {
    std::vector<std::filesystem::path> candidates;
    if (!executable.empty()) {
        // Two steps up from the executable is the install prefix: /usr/bin/NAME gives /usr, to
        // which the compiled-in feeds path is added.
        candidates.push_back(executable.parent_path().parent_path() / VELNORZUI_SHOWCASE_INSTALL_FEEDS);
    }
    candidates.emplace_back(VELNORZUI_SHOWCASE_SOURCE_FEEDS);
    for (const std::filesystem::path& folder : candidates) {
        // With an error code, a folder that is missing or cannot be examined counts as absent
        // instead of throwing. Both feeds must be in the same candidate; one that holds a single
        // feed is passed over.
        std::error_code error;
        if (std::filesystem::is_directory(folder / "aww", error) &&
            std::filesystem::is_directory(folder / "lolcats", error)) {
            return {{"aww", folder / "aww"}, {"lolcats", folder / "lolcats"}};
        }
    }
    return {};
}

}  // namespace velnorzui::showcase
