// velnorzui-publish SOURCE OUTPUT [--base-url URL]: publishes a folder tree of pictures as a
// static site of screen documents. Exit status 0 when the site was published (files that were
// skipped are listed, and do not fail the run), 1 when it could not be, 2 for a bad command line.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "publish/Progress.h"
#include "publish/PublishOptions.h"
#include "publish/Publisher.h"

using namespace velnorzui::publish;

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parsePublishCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.helpRequested) {
        std::fputs(publishUsage().c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "velnorzui-publish: %s\n%s", parsed.error.c_str(), publishUsage().c_str());
        return 2;
    }
    ProgressPrinter progress(
        stderr, ::isatty(STDERR_FILENO) ? ProgressPrinter::Style::Bar : ProgressPrinter::Style::Lines);
    const PublishSummary summary = publishSite(*parsed.options, progress);
    const std::string text = formatSummary(summary);
    std::fputs(text.c_str(), summary.ok ? stdout : stderr);
    return summary.ok ? 0 : 1;
}
