#pragma once

#include <set>
#include <string>
#include <vector>

#include "screens/DocumentReport.h"

namespace velnorzui::check {

// What checking one document found.
struct CheckedDocument {
    // The file's path or the URL, as it is printed.
    std::string source;
    // False when the document could not be read or did not parse: nothing of it was built.
    bool parsed = false;
    std::vector<DocumentFinding> findings;
};

// Reads screen documents the way the program does: files through the data folder they sit in,
// URLs through the program's HTTP client, each built into a screen by the program's builder with
// a report of what was skipped. A director with a headless view exists while the checker does;
// create one checker at a time, on the main thread.
class DocumentChecker {
  public:
    DocumentChecker();
    ~DocumentChecker();
    DocumentChecker(const DocumentChecker&) = delete;
    DocumentChecker& operator=(const DocumentChecker&) = delete;

    // Checks each target (a file path, or an http or https URL) in order; with `recursive`, also
    // the screens they link to, and theirs, each document once.
    std::vector<CheckedDocument> check(const std::vector<std::string>& targets, bool recursive);

  private:
    struct Pending {
        std::string location;  // URL, or resource name "data/..." under `root`
        bool remote = false;
        std::string root;  // the resource root of a file
    };

    CheckedDocument checkOne(const Pending& pending, std::vector<Pending>& links);
    CheckedDocument checkFile(const Pending& pending, DocumentReport& report);
    CheckedDocument checkUrl(const Pending& pending, DocumentReport& report);

    std::set<std::string> _seen;
    std::string _savedRoot;
};

// 0 when nothing was skipped, 1 when something was, 2 when a document could not be read or parsed.
int exitStatus(const std::vector<CheckedDocument>& documents);

// One line per finding, "source:line:column: message" (without line and column where the place
// is the document as a whole).
std::string formatText(const std::vector<CheckedDocument>& documents);
// The same as a JSON object, for tools.
std::string formatJson(const std::vector<CheckedDocument>& documents);

}  // namespace velnorzui::check
