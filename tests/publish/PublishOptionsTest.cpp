/*
 * Checks command line parsing and the text shown to the user during and after a run. Parsing tests
 * compare accepted options or part of the error message; the progress tests check the bar, the
 * summary and the line output, the last captured through an in-memory stream.
 */
#include "publish/PublishOptions.h"

#include <gtest/gtest.h>

#include "publish/Progress.h"

using namespace velnorzui::publish;

namespace {

struct CommandLineCase {
    std::vector<std::string> arguments;
    const char* error;  // part of the message; null when the line is accepted
};

TEST(PublishCommandLine, AcceptsSourceOutputAndItsOptionsOnly) {
    // Options may stand before, between or after the two paths, and take their value as the next
    // argument or after "=". Base URLs need http or https and a host, and must not hold spaces or
    // quotes. An empty title, zero jobs and trailing letters after a number are refused.
    const CommandLineCase cases[] = {
        {{"photos", "site"}, nullptr},
        {{"photos", "site", "--base-url", "http://127.0.0.1:8080"}, nullptr},
        {{"--base-url=https://example.org/site/", "photos", "site"}, nullptr},
        {{"photos", "site", "--jobs", "3", "--title", "Holidays"}, nullptr},
        {{"photos"}, "SOURCE"},
        {{"photos", "site", "more"}, "SOURCE"},
        {{"photos", "site", "--base-url"}, "--base-url"},
        {{"photos", "site", "--base-url", "ftp://host"}, "--base-url"},
        {{"photos", "site", "--base-url", "http://"}, "--base-url"},
        {{"photos", "site", "--base-url", "http://host/a b"}, "--base-url"},
        {{"photos", "site", "--base-url", "http://host/\"x"}, "--base-url"},
        {{"photos", "site", "--jobs", "0"}, "--jobs"},
        {{"photos", "site", "--jobs", "2x"}, "--jobs"},
        {{"photos", "site", "--title="}, "--title"},
        {{"photos", "site", "--verbose"}, "unknown option"},
    };
    for (const CommandLineCase& test : cases) {
        const ParsedCommandLine parsed = parsePublishCommandLine(test.arguments);
        // Rebuilt only to name the failing case in messages.
        std::string line;
        for (const std::string& argument : test.arguments) {
            line += argument + " ";
        }
        if (test.error == nullptr) {
            EXPECT_TRUE(parsed.options.has_value()) << line << ": " << parsed.error;
        } else {
            EXPECT_FALSE(parsed.options.has_value()) << line;
            EXPECT_NE(parsed.error.find(test.error), std::string::npos) << line << ": " << parsed.error;
        }
    }
}

TEST(PublishCommandLine, ReadsTheValues) {
    // The URL's two trailing slashes are both stripped, and the option between the paths does not
    // disturb which is source and which is output.
    const ParsedCommandLine parsed =
        parsePublishCommandLine({"photos", "--base-url", "https://example.org/site//", "site", "--jobs=2"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->source, "photos");
    EXPECT_EQ(parsed.options->output, "site");
    EXPECT_EQ(parsed.options->baseUrl, "https://example.org/site");
    EXPECT_EQ(parsed.options->jobs, 2u);
    // Asking for help works without the two paths.
    EXPECT_TRUE(parsePublishCommandLine({"--help"}).helpRequested);
}

TEST(PublishProgress, BarFillsWithTheWorkDone) {
    EXPECT_EQ(ProgressPrinter::bar(0, 10, 10), "[..........]");
    EXPECT_EQ(ProgressPrinter::bar(5, 10, 10), "[#####.....]");
    EXPECT_EQ(ProgressPrinter::bar(10, 10, 10), "[##########]");
    // No work at all counts as finished: the bar is full, and there is no division by zero.
    EXPECT_EQ(ProgressPrinter::bar(0, 0, 4), "[####]");
}

TEST(PublishProgress, SummaryCountsTheRunAndListsWhatWasSkipped) {
    // The summary has no field set for unchanged pictures; the text derives it as 3 pictures less
    // 1 processed, giving 2.
    PublishSummary summary;
    summary.ok = true;
    summary.pictures = 3;
    summary.processed = 1;
    summary.screensWritten = 2;
    summary.screensUnchanged = 4;
    summary.removed = 1;
    summary.skipped = {{"bad.jpg", "VipsJpeg: Premature end of input file"}};
    const std::string text = formatSummary(summary);
    EXPECT_NE(
        text.find(
            "published 3 pictures (1 processed, 2 unchanged), 2 screens written, 4 unchanged, 1 old file "
            "removed, 1 skipped"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("skipped bad.jpg: VipsJpeg: Premature end of input file\n"), std::string::npos)
        << text;
}

TEST(PublishProgress, PlainLinesOffATerminal) {
    char* buffer = nullptr;
    size_t size = 0;
    // The stream allocates buffer itself. Pointer and size are dependable only after a flush or
    // close, hence fclose comes before the text is built, and the buffer is then freed here.
    std::FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    ProgressPrinter printer(stream, ProgressPrinter::Style::Lines);
    printer.started(2, 5);
    // An empty reason means the picture was published, any other text that it was skipped. The
    // counter runs to 2, the pictures to process, not to the 5 in total.
    printer.pictureDone("a.jpg", "");
    printer.pictureDone("b.jpg", "truncated");
    std::fclose(stream);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_EQ(text, "processing 2 pictures of 5\n[1/2] published a.jpg\n[2/2] skipped b.jpg: truncated\n");
}

}  // namespace
