// velnorzui-check FILE|URL...: reads screen documents as velnorzui would and prints what the
// reading skipped, one line each ("source:line:column: message"), and a summary line on standard
// error. Exit
// status 0 when nothing was skipped, 1 when something was, 2 when a document could not be read or
// did not parse.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/DocumentChecker.h"
#include "printable/PrintableText.h"

namespace {

// The numbers in brackets repeat the defaults of CheckLimits by hand (536870912 is 512 * 1024 *
// 1024), so a default changed there has to be changed here as well.
constexpr const char* kUsage =
    "usage: velnorzui-check [--json] [--recursive] [--max-documents N] [--max-depth N]\n"
    "                       [--max-pictures N] [--max-bytes N] [--max-seconds N] FILE|URL...\n"
    "  --json            print the findings as one JSON object\n"
    "  --recursive       also check the screens the documents link to, each once\n"
    "  --max-documents N check at most N documents (5000)\n"
    "  --max-depth N     follow links at most N steps from a target (100)\n"
    "  --max-pictures N  fetch at most N pictures (20000)\n"
    "  --max-bytes N     receive at most N bytes of documents and pictures (536870912)\n"
    "  --max-seconds N   stop after N seconds (50)\n"
    "A FILE's paths lead into velnorzui's data folder when it lies there, else into its own folder.\n";
// The same value as the status for a document that could not be read, so a caller tells the two
// apart by the usage text on standard error.
constexpr int kUsageStatus = 2;

// Accepts decimal digits alone, with a value above 0. The count is only meaningful when this
// returns true, since it may have been written before the text is refused.
bool readCount(const char* text, unsigned long long& count) {
    // The first character is tested here because strtoull itself would skip leading spaces and
    // accept a sign, turning "-1" into a huge count.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    count = std::strtoull(text, &end, 10);
    // Text left after the digits, as in "10k", refuses the number. One too large for the type
    // arrives as strtoull's maximum and passes.
    return *end == '\0' && count > 0;
}

}  // namespace

// Reads every argument before checking starts, so a bad option ends the run without a single
// document being read. Options may stand before, between or after the targets, and a limit given
// twice takes its last value.
int main(int argc, char** argv) {
    bool json = false;
    bool recursive = false;
    velnorzui::check::CheckLimits limits;
    std::vector<std::string> targets;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        unsigned long long count = 0;
        const bool isLimit = argument == "--max-documents" || argument == "--max-depth" ||
                             argument == "--max-pictures" || argument == "--max-bytes" ||
                             argument == "--max-seconds";
        if (argument == "--json") {
            json = true;
        } else if (argument == "--recursive") {
            recursive = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (isLimit) {
            // The limit's number is the next argument; when the option is the last one, readCount
            // gets a null pointer and refuses it like any other bad number.
            if (!readCount(index + 1 < argc ? argv[index + 1] : nullptr, count)) {
                std::fprintf(stderr, "velnorzui-check: %s needs a whole number above 0\n%s", argument.c_str(),
                             kUsage);
                return kUsageStatus;
            }
            // Steps over the number just read, which would otherwise be taken for a target in the
            // next round.
            ++index;
            if (argument == "--max-documents") {
                limits.documents = count;
            } else if (argument == "--max-depth") {
                limits.depth = count;
            } else if (argument == "--max-pictures") {
                limits.pictures = count;
            } else if (argument == "--max-bytes") {
                limits.bytes = count;
            } else {
                limits.seconds = count;
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "velnorzui-check: unknown option %s\n%s",
                         velnorzui::printable::escapeControls(argument).c_str(), kUsage);
            return kUsageStatus;
        } else {
            // A lone "-" also lands here, because only longer arguments starting with '-' count as
            // options.
            targets.push_back(argument);
        }
    }
    if (targets.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageStatus;
    }
    std::vector<velnorzui::check::CheckedDocument> documents;
    velnorzui::check::CheckSummary summary;
    {
        // The inner block ends the checker before anything is printed. The summary is copied out
        // because summary() returns a reference into the checker, which would dangle after the
        // block.
        velnorzui::check::DocumentChecker checker(limits);
        documents = checker.check(targets, recursive);
        summary = checker.summary();
    }
    if (json) {
        // With --json the summary is part of the object, so nothing goes to standard error here.
        std::fputs(velnorzui::check::formatJson(documents, summary).c_str(), stdout);
    } else {
        // Findings on standard output, one per line, as tools read them; the summary beside them
        // for the person, as a compiler counts its warnings.
        std::fputs(velnorzui::check::formatText(documents).c_str(), stdout);
        // Standard output may be buffered while standard error is not; without the flush the
        // summary could appear ahead of the findings when both go to the same place.
        std::fflush(stdout);
        std::fputs(velnorzui::check::formatSummary(summary).c_str(), stderr);
    }
    return velnorzui::check::exitStatus(documents);
}
