// velnorzui-check FILE|URL...: reads screen documents as velnorzui would and prints what the
// reading skipped, one line each ("source:line:column: message"). Exit status 0 when nothing was
// skipped, 1 when something was, 2 when a document could not be read or did not parse.

#include <cstdio>
#include <string>
#include <vector>

#include "check/DocumentChecker.h"

namespace {

constexpr const char* kUsage =
    "usage: velnorzui-check [--json] [--recursive] FILE|URL...\n"
    "  --json       print the findings as one JSON object\n"
    "  --recursive  also check the screens the documents link to, each once\n"
    "A FILE must lie in a folder named \"data\" (velnorzui's data folder or a copy of it).\n";
constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool recursive = false;
    std::vector<std::string> targets;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--json") {
            json = true;
        } else if (argument == "--recursive") {
            recursive = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "velnorzui-check: unknown option %s\n%s", argument.c_str(), kUsage);
            return kUsageStatus;
        } else {
            targets.push_back(argument);
        }
    }
    if (targets.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageStatus;
    }
    std::vector<velnorzui::check::CheckedDocument> documents;
    {
        velnorzui::check::DocumentChecker checker;
        documents = checker.check(targets, recursive);
    }
    const std::string output =
        json ? velnorzui::check::formatJson(documents) : velnorzui::check::formatText(documents);
    std::fputs(output.c_str(), stdout);
    return velnorzui::check::exitStatus(documents);
}
