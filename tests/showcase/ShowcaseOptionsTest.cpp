/*
 * Checks how parseShowcaseOptions turns a list of arguments into a result that holds either the
 * options or an error text, and which feeds defaultFeeds returns. The tests go from an empty
 * command line, through one that sets many options at once, to a table of lines that must be
 * refused. Asking for help counts as a successful parse.
 */
#include "showcase/ShowcaseOptions.h"

#include <gtest/gtest.h>

namespace {

using velnorzui::showcase::parseShowcaseOptions;
using velnorzui::showcase::ShowcaseOptions;

TEST(ShowcaseOptions, DefaultsServeTheShippedFeedsOnLoopbackPort8642) {
    auto result = parseShowcaseOptions({});
    ASSERT_TRUE(result.options);
    EXPECT_EQ(result.options->port, 8642);
    EXPECT_EQ(result.options->bindAddress, "127.0.0.1");
    EXPECT_TRUE(result.options->baseUrl.empty());
    // The parser leaves the list empty when no feed is named; the shipped feeds come from
    // defaultFeeds instead.
    EXPECT_TRUE(result.options->feeds.empty());
    EXPECT_TRUE(result.options->site.empty()) << "no site unless one is given";
    EXPECT_TRUE(result.options->cache.empty()) << "a temporary folder of its own unless a cache is given";
    EXPECT_EQ(result.options->responseDelayMilliseconds, 0) << "answers are not held back";
    EXPECT_FALSE(result.options->helpRequested);
}

TEST(ShowcaseOptions, ReadsEveryOptionInBothSpellings) {
    // The value may be the next argument or follow an equals sign. In
    // "--feed=dogs_2=relative/dogs" the first equals sign ends the option's name and the second
    // separates the feed's name from its folder.
    auto result = parseShowcaseOptions({"--port", "0", "--base-url=http://example.test:99//", "--bind",
                                        "0.0.0.0", "--feed", "cats=/srv/cats", "--feed=dogs_2=relative/dogs",
                                        "--delay-ms", "50", "--site", "/srv/site",
                                        "--cache=/var/cache/showcase", "--request-log", "/tmp/asked.log"});
    ASSERT_TRUE(result.options) << result.error;
    // This refers into result, which therefore has to outlive it.
    const ShowcaseOptions& options = *result.options;
    // Port 0 is a valid value, which lets the system pick a free port.
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.baseUrl, "http://example.test:99") << "trailing slashes are dropped";
    EXPECT_EQ(options.bindAddress, "0.0.0.0");
    EXPECT_EQ(options.responseDelayMilliseconds, 50);
    EXPECT_EQ(options.site, "/srv/site");
    EXPECT_EQ(options.cache, "/var/cache/showcase");
    EXPECT_EQ(options.requestLog, "/tmp/asked.log");
    EXPECT_EQ(parseShowcaseOptions({"--delay-ms=0"}).options->responseDelayMilliseconds, 0);
    // Feeds keep the order in which they were given, whichever spelling was used.
    ASSERT_EQ(options.feeds.size(), 2u);
    EXPECT_EQ(options.feeds[0].name, "cats");
    EXPECT_EQ(options.feeds[0].folder, "/srv/cats");
    EXPECT_EQ(options.feeds[1].name, "dogs_2");
    EXPECT_EQ(options.feeds[1].folder, "relative/dogs");
}

TEST(ShowcaseOptions, RejectsMalformedCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {"--port"},
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "80x"},
        {"--base-url", "https://secure.test"},
        {"--base-url", "127.0.0.1:80"},
        {"--feed", "cats"},
        {"--feed", "=folder"},
        {"--feed", "cats="},
        {"--feed", "../up=folder"},
        {"--feed", "a/b=folder"},
        {"--feed", "cats=one", "--feed", "cats=two"},
        {"--bind"},
        {"--delay-ms"},
        {"--delay-ms", "-5"},
        {"--delay-ms", "5s"},
        {"--delay-ms", "60001"},
        {"--site"},
        {"--site="},
        {"--cache"},
        {"--request-log"},
        {"--request-log="},
        {"--verbose"},
    };
    for (const auto& arguments : bad) {
        auto result = parseShowcaseOptions(arguments);
        std::string joined;
        for (const auto& argument : arguments) {
            joined += argument + " ";
        }
        // A refusal must show in both ways: no options to act on, and a message to print.
        EXPECT_FALSE(result.options) << joined;
        EXPECT_FALSE(result.error.empty()) << joined;
    }
}

TEST(ShowcaseOptions, HelpIsRecognised) {
    auto result = parseShowcaseOptions({"--help"});
    ASSERT_TRUE(result.options);
    // Help arrives as options rather than as an error, so a caller has to look at this flag before
    // using the rest.
    EXPECT_TRUE(result.options->helpRequested);
}

TEST(ShowcaseOptions, ShippedFeedsAreFoundInTheSourceTree) {
    auto feeds = velnorzui::showcase::defaultFeeds({});
    // The size must be settled before the entries are indexed; their order is part of what is
    // expected.
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feeds[0].name, "aww");
    EXPECT_EQ(feeds[1].name, "lolcats");
    EXPECT_TRUE(std::filesystem::is_directory(feeds[0].folder));
    EXPECT_TRUE(std::filesystem::is_directory(feeds[1].folder));
}

}  // namespace
