#pragma once

#include <cstdio>
#include <string>

#include "publish/Publisher.h"

namespace velnorzui::publish {

// Shows a run's progress on a stream: on a terminal one bar redrawn in place, otherwise (a log,
// a pipe) one plain line per picture, so that nothing in a log is overwritten.
class ProgressPrinter : public PublishListener {
  public:
    enum class Style { Bar, Lines };

    ProgressPrinter(std::FILE* stream, Style style) : _stream(stream), _style(style) {}

    void started(size_t toProcess, size_t total) override;
    void pictureDone(const std::string& source, const std::string& problem) override;

    // The bar that shows `done` of `total`, `width` characters between its brackets.
    static std::string bar(size_t done, size_t total, size_t width);

  private:
    std::FILE* _stream;
    Style _style;
    size_t _total = 0;
    size_t _done = 0;
};

// The closing lines of a run: counts, time, and every file that was skipped with its reason.
std::string formatSummary(const PublishSummary& summary);

}  // namespace velnorzui::publish
