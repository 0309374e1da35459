#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "screens/DocumentReport.h"

namespace velnorzui::check {

// What checking one document found.
struct CheckedDocument {
    // The file's path or the URL, as it is printed; for a linked screen that could not be read,
    // the document that names it (the finding then gives the place of the link).
    std::string source;
    // False when the document could not be read or did not parse: nothing of it was built.
    bool parsed = false;
    std::vector<DocumentFinding> findings;
};

// How far a recursive check goes. The defaults lie far beyond any real site; a server that makes
// up screens without end meets one of them within a minute.
struct CheckLimits {
    std::size_t documents = 5000;
    // Links followed from a target to reach a document (a target has depth 0).
    std::size_t depth = 100;
    std::size_t pictures = 20000;
    // Bodies of documents and pictures received, in all.
    std::uint64_t bytes = std::uint64_t{512} * 1024 * 1024;
    // Wall-clock time of the whole check; transfers still running then are abandoned.
    std::uint64_t seconds = 50;
};

// What a whole check did, for its last line.
struct CheckSummary {
    std::size_t documents = 0;
    std::size_t pictures = 0;
    std::size_t problems = 0;
    // Screens and pictures left unread because a limit was met, and the limits met in the order
    // they were met, named as their options are.
    std::size_t notFollowed = 0;
    std::vector<std::string> limitsMet;
    std::vector<std::string> notFollowedExamples;
};

// Reads screen documents the way the program does: files through their data folder (the
// program's own for a document in it, else the folder the document sits in, as the program reads
// a document opened from anywhere), URLs through the program's HTTP client, each read into the
// program's screen model with a report of what was skipped (no scene is built, no view or GL is
// made); every picture a fetched document shows is fetched too. Create one checker at a time, on
// the main thread.
struct Download;

class DocumentChecker {
  public:
    explicit DocumentChecker(CheckLimits limits = {});
    ~DocumentChecker();
    DocumentChecker(const DocumentChecker&) = delete;
    DocumentChecker& operator=(const DocumentChecker&) = delete;

    // Checks each target (a file path, or an http or https URL) in order; with `recursive`, also
    // the screens they link to, and theirs, each document once however its URL is spelled, within
    // the limits.
    std::vector<CheckedDocument> check(const std::vector<std::string>& targets, bool recursive);

    // Of everything checked so far.
    const CheckSummary& summary() const { return _summary; }

  private:
    struct Pending {
        std::string location;  // URL, or file location ("data/..." under `root`, or a path)
        bool remote = false;
        std::string root;        // the resource root of a file
        std::string dataFolder;  // the folder that is "data" under `root`, as it is printed
        std::size_t depth = 0;
        // Where the link to it was read, for a linked screen.
        std::string namedIn;
        DocumentPosition namedAt;
        // Started ahead of its turn while documents before it are read.
        std::shared_ptr<Download> download;
        // Set when the time limit ended the check before its fetch ended.
        bool abandoned = false;
    };
    // A picture a document shows, waiting for its fetch or on its way.
    struct QueuedPicture {
        std::size_t resultIndex;  // of the document that shows it
        DocumentPosition position;
        std::string written;
        std::string url;
        std::shared_ptr<Download> download;
    };
    static constexpr std::size_t kDocumentsInFlight = 6;
    static constexpr std::size_t kPicturesInFlight = 12;

    CheckedDocument checkOne(Pending& pending, std::deque<Pending>& queue, bool recursive,
                             std::vector<CheckedDocument>& results);
    CheckedDocument checkFile(const Pending& pending, DocumentReport& report);
    CheckedDocument checkUrl(Pending& pending, DocumentReport& report, std::vector<CheckedDocument>& results);
    // Starts the fetches of the next few remote documents of the queue.
    void startDocumentsAhead(std::deque<Pending>& queue);
    void askForPictures(const DocumentReport& report, std::size_t resultIndex);
    // Starts queued pictures as slots free up and adds what the finished ones found to `results`;
    // with `waitForAll`, until none is left.
    void finishPictures(std::vector<CheckedDocument>& results, bool waitForAll);
    // Runs the client until `finished`, or the time limit; pictures go on meanwhile.
    void waitFor(const std::function<bool()>& finished, std::vector<CheckedDocument>& results);
    bool overTimeLimit() const { return std::chrono::steady_clock::now() >= _deadline; }
    // Adds the link to the queue unless it was seen or a limit leaves it out.
    void follow(Pending link, std::deque<Pending>& queue);
    void leaveOut(const std::string& location, const char* limit);
    // Where a file target's paths lead; false when it names no file that could be a document.
    bool locate(const std::string& file, Pending& pending);
    bool overByteLimit() const { return _bytes >= _limits.bytes; }

    CheckLimits _limits;
    CheckSummary _summary;
    std::uint64_t _bytes = 0;
    std::set<std::string> _seen;
    std::set<std::string> _seenPictures;
    std::deque<QueuedPicture> _pictureQueue;
    std::size_t _picturesAsked = 0;
    std::chrono::steady_clock::time_point _deadline;
    std::string _savedRoot;
};

// 0 when nothing was skipped, 1 when something was, 2 when a document could not be read or parsed.
int exitStatus(const std::vector<CheckedDocument>& documents);

// One line per finding, "source:line:column: message" (without line and column where the place
// is the document as a whole). Outside text is printed with its control characters escaped and
// URLs without user name and password.
std::string formatText(const std::vector<CheckedDocument>& documents);
// The last lines: "checked D documents and P pictures: N problems", and what a limit left out.
std::string formatSummary(const CheckSummary& summary);
// The same as a JSON object, for tools.
std::string formatJson(const std::vector<CheckedDocument>& documents, const CheckSummary& summary = {});

}  // namespace velnorzui::check
