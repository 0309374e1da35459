/*
 * Reports a run on a stream while it goes on and words its closing summary. The start call sets
 * the total and clears the count, so it has to come before the first finished picture. Each
 * finished picture raises the count, prints and flushes. Names and reasons pass through the
 * terminal escaping first, which keeps each report on its own line.
 */
#include "publish/Progress.h"

#include <cstdio>

#include "publish/PrintableText.h"

namespace velnorzui::publish {

namespace {

constexpr size_t kBarWidth = 30;

std::string plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string ProgressPrinter::bar(size_t done, size_t total, size_t width) {
    // A total of 0 shows a full bar instead of dividing by zero; 1 of 3 at width 30 fills 10.
    // `done` must not exceed `total`, or the unsigned subtraction below would wrap.
    const size_t filled = total == 0 ? width : done * width / total;
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

void ProgressPrinter::started(size_t toProcess, size_t total) {
    _total = toProcess;
    _done = 0;
    if (_style == Style::Lines) {
        std::fprintf(_stream, "processing %s of %s\n", plural(toProcess, "picture", "pictures").c_str(),
                     std::to_string(total).c_str());
    }
    std::fflush(_stream);
}

void ProgressPrinter::pictureDone(const std::string& sourceName, const std::string& reason) {
    ++_done;
    // Names and the library's reasons may hold control characters that would move the cursor or
    // forge a line of their own.
    const std::string source = escapedForTerminal(sourceName);
    const std::string problem = escapedForTerminal(reason);
    if (_style == Style::Lines) {
        // An empty reason is what marks a picture as published.
        if (problem.empty()) {
            std::fprintf(_stream, "[%zu/%zu] published %s\n", _done, _total, source.c_str());
        } else {
            std::fprintf(_stream, "[%zu/%zu] skipped %s: %s\n", _done, _total, source.c_str(),
                         problem.c_str());
        }
    } else {
        if (!problem.empty()) {
            // The carriage return and the erase sequence wipe the bar; the message ends its own
            // line, so it stays above the bar redrawn next.
            std::fprintf(_stream, "\r\033[Kskipped %s: %s\n", source.c_str(), problem.c_str());
        }
        std::fprintf(_stream, "\r\033[K%s %zu/%zu %s", bar(_done, _total, kBarWidth).c_str(), _done, _total,
                     source.c_str());
        // The bar has no newline until the last picture, so that later output starts on a fresh
        // line.
        if (_done == _total) {
            std::fputc('\n', _stream);
        }
    }
    std::fflush(_stream);
}

std::string formatSummary(const PublishSummary& summary) {
    if (!summary.ok) {
        return "velnorzui-publish: " + escapedForTerminal(summary.error) + "\n";
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", summary.seconds);
    // The unchanged pictures are derived: 10 pictures with 3 processed read as 7 unchanged.
    std::string text = "published " + plural(summary.pictures, "picture", "pictures") + " (" +
                       std::to_string(summary.processed) + " processed, " +
                       std::to_string(summary.pictures - summary.processed) + " unchanged), " +
                       plural(summary.screensWritten, "screen", "screens") + " written, " +
                       std::to_string(summary.screensUnchanged) + " unchanged, " +
                       plural(summary.removed, "old file", "old files") + " removed, " +
                       std::to_string(summary.skipped.size()) + " skipped, in " + seconds + " s\n";
    for (const SkippedEntry& entry : summary.skipped) {
        text +=
            "skipped " + escapedForTerminal(entry.source) + ": " + escapedForTerminal(entry.reason) + "\n";
    }
    return text;
}

}  // namespace velnorzui::publish
