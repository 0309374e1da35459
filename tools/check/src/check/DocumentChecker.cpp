/*
 * Checks screen documents named by path or URL, and on request the screens they link to, and
 * gathers what is wrong with each one and with the remote pictures it shows. Each target starts a
 * queue that is worked from the front, while links found on the way join its back and pictures go
 * into a separate queue shared by the whole check. Everything here runs on one thread: transfers
 * report back only while the scheduler is being updated, so each wait has to keep driving it.
 * Limits on time, bytes, depth and number end the work early and are noted in the summary. The
 * formatters at the end turn the finished results into an exit status, text or JSON.
 */
#include "check/DocumentChecker.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "app/WidgetRegistration.h"
#include "check/DocumentUrl.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpResponse.h"
#include "engine/platform/FileUtils.h"
#include "net/HttpFetch.h"
#include "net/LoadFailure.h"
#include "printable/PrintableText.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "screens/DataFolder.h"
#include "screens/DataPaths.h"
#include "screens/ScreenAddress.h"
#include "screens/ScreenDocuments.h"
#include "screens/ScreenLoader.h"
#include "screens/ScreenModel.h"
#include "screens/WidgetRegistry.h"

namespace velnorzui::check {

namespace fs = std::filesystem;

// One transfer the check waits for.
struct Download {
    // Set by the callbacks on success and on failure alike; the other fields mean something only
    // after that.
    bool done = false;
    bool succeeded = false;
    // The kind, code and error text are filled in for pictures. A screen document reports its
    // trouble through failure instead.
    engine::network::HttpErrorKind kind = engine::network::HttpErrorKind::Other;
    long code = 0;
    std::string error;
    // Kept for screen documents only, including the byte that ends the text.
    std::vector<char> body;
    // What counts towards the byte limit: the content without the ending byte.
    std::size_t bodyBytes = 0;
    // For a screen document, which comes through the program's door for them.
    std::optional<LoadFailure> failure;
};

namespace {

// A nominal step for the scheduler. The waiting loops pause about a millisecond between updates,
// so scheduler time does not follow the clock.
constexpr float kFrameSeconds = 1.0f / 60.0f;
// Between frames while a download is on its way: the worker thread does the waiting.
constexpr std::chrono::milliseconds kFramePause(1);

// The HTTP client hands its responses over, and picks its next requests, from the engine's
// scheduler: the check runs that alone, with no scene, view or frame.
void deliverResponses() {
    engine::Director::getInstance()->getScheduler()->update(kFrameSeconds);
}

// Any scheme makes a target a URL, even one that is not fetched. It is then reported as a URL that
// cannot be fetched and is not looked for on disk as a file.
bool isUrl(const std::string& target) {
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
           target.find("://") != std::string::npos;
}

// A file location as a path of the file system, for printing.
std::string printedPath(const std::string& location) {
    const std::optional<DataLocation> parts = splitDataLocation(location);
    if (!parts) {
        return location;
    }
    // The path is normalised as text without touching the disk, so a file that does not exist can
    // be printed too.
    return (fs::path(dataFolderDirectory(parts->folder)) / parts->path).lexically_normal().string();
}

// Builds the result for a document that gave no report of its own. Its single finding has an empty
// position, which stands for the whole document, and checkOne relies on that finding being there
// when it moves the blame to the linking document.
CheckedDocument unreadable(const std::string& source, const std::string& message) {
    CheckedDocument document;
    document.source = source;
    document.findings.push_back({{}, message});
    return document;
}

// What really ended a transfer that did not succeed, in the words the program's notice and command
// line use: the status only when the server's answer was the failure, else what the client met
// (its time and speed limits, the size cap, a redirect it would not follow), with the transport's
// own words beside it.
std::string transferProblem(const Download& download) {
    LoadFailure failure = LoadFailure::ofTransfer(download.kind, download.code);
    if (download.kind != engine::network::HttpErrorKind::HttpStatus) {
        failure.detail = download.error;
    }
    return describeProblem(failure, true);
}

// A screen document comes as the program's screens come, through ScreenDocuments, asked of the
// server again whatever the program keeps: the check is of what is served now.
std::shared_ptr<Download> requestDocument(const std::string& url) {
    // Both callbacks share ownership, so the record outlives a caller that stops waiting: an
    // answer arriving after the time limit still has somewhere to go.
    auto download = std::make_shared<Download>();
    ScreenDocuments::shared().request(
        url,
        [download](const FetchedScreenDocument& document) {
            download->done = true;
            download->succeeded = true;
            download->body = document.text;
            // The text carries one ending byte, so three characters arrive as four bytes and count
            // as 3. Without the test for empty, 0 - 1 would wrap round to a huge unsigned number.
            download->bodyBytes = document.text.empty() ? 0 : document.text.size() - 1;
        },
        [download](const LoadFailure& failure) {
            download->done = true;
            download->failure = failure;
        },
        ScreenDocuments::Freshness::FetchAgain);
    return download;
}

// A picture: only whether it came, and its size, are kept.
std::shared_ptr<Download> startPictureDownload(const std::string& url) {
    auto download = std::make_shared<Download>();
    FetchOptions options;
    options.priority = engine::network::HttpRequest::kImagePriority;
    sendGetRequest(
        url,
        [download](engine::network::HttpClient*, engine::network::HttpResponse* response) {
            download->done = true;
            // Without a response the transfer is still marked done, with succeeded left false, so
            // finishPictures reports it instead of waiting for it until the time limit.
            if (response == nullptr) {
                return;
            }
            download->succeeded = response->isSucceed();
            download->kind = response->getErrorKind();
            download->code = response->getResponseCode();
            download->error = response->getErrorBuffer();
            download->bodyBytes = response->getResponseData()->size();
        },
        options);
    return download;
}

}  // namespace

// The resource root is remembered because checkFile changes it for the whole process. The widget
// factories are registered before any document is read, since reading one looks its widgets up
// there.
DocumentChecker::DocumentChecker(CheckLimits limits)
    : _limits(limits), _savedRoot(engine::FileUtils::getInstance()->getResourceRoot()) {
    registerWidgetFactories();
}

// Both steps touch process-wide state: the HTTP client is shut down with the checker, and the
// resource root returns to what it was at construction.
DocumentChecker::~DocumentChecker() {
    engine::network::HttpClient::destroyInstance();
    engine::FileUtils::getInstance()->setResourceRoot(_savedRoot);
}

// Fills in root, location and data folder, and returns false with pending unchanged when the name
// cannot be turned into a location. A missing file is no failure here: it gets a location, and
// reading it later produces the finding.
bool DocumentChecker::locate(const std::string& file, Pending& pending) {
    // As velnorzui reads a document named on its command line.
    DocumentFile located = locateDocumentFile(file);
    if (located.location.empty() && located.problem.empty()) {
        // No file there: named as it would be, for the check to say it is missing.
        std::error_code error;
        // The overload with an error code reports trouble there instead of throwing.
        const fs::path absolute = fs::absolute(file, error).lexically_normal();
        // A path that ends in a separator, such as "screens/", has an empty file name and so names
        // no document.
        if (error || absolute.filename().empty()) {
            return false;
        }
        located.location = joinDataLocation(absolute.parent_path().string(), absolute.filename().string());
    }
    if (located.location.empty()) {
        return false;
    }
    pending.root = _savedRoot;
    pending.location = std::move(located.location);
    pending.dataFolder = dataFolderDirectory(dataFolderOf(pending.location));
    return true;
}

// Works through the targets in order, each with its own queue, while the seen sets, byte count and
// summary are shared by all of them. Results come in the order the documents were checked, and
// their findings are complete only after the last pictures are in.
std::vector<CheckedDocument> DocumentChecker::check(const std::vector<std::string>& targets, bool recursive) {
    std::vector<CheckedDocument> results;
    // A year stands for "no limit", far from where the clock's count would overflow.
    constexpr std::uint64_t kLongestSeconds = 365ull * 24 * 3600;
    _deadline = std::chrono::steady_clock::now() +
                std::chrono::seconds(std::min<std::uint64_t>(_limits.seconds, kLongestSeconds));
    for (const std::string& target : targets) {
        std::deque<Pending> queue;
        Pending first;
        if (isUrl(target)) {
            // Normalising lets two spellings of one address share a key. A URL that cannot be
            // fetched stays as written, so that checkUrl can report it in the user's own words.
            first.location = isFetchableUrl(target) ? normalisedUrl(target) : target;
            first.remote = true;
        } else if (!locate(target, first)) {
            // Such a target adds a problem to the summary but is not counted among the documents
            // checked.
            results.push_back(unreadable(target, "its folder cannot be read as a data folder"));
            continue;
        }
        const std::string key = first.remote ? first.location : first.root + "/" + first.location;
        // A target named twice, or already reached through a link from an earlier target, gets no
        // second result.
        if (!_seen.insert(key).second) {
            continue;
        }
        queue.push_back(first);
        bool isTarget = true;
        while (!queue.empty()) {
            // This comes before the front is taken off, so the document about to be checked has
            // its transfer under way along with those behind it.
            startDocumentsAhead(queue);
            Pending pending = std::move(queue.front());
            // Taken off before it is checked, because checkOne counts it in the summary and follow
            // adds that count to the queue's length; left in the queue, it would be counted twice.
            queue.pop_front();
            // Once the time is up the loop still empties the queue, so that each remaining
            // document is counted as not followed.
            if (overTimeLimit()) {
                leaveOut(pending.location, "--max-seconds");
                continue;
            }
            // A transfer that has begun is used even when the byte limit has been passed since.
            // Documents without one, local files among them, are left out.
            if (overByteLimit() && pending.download == nullptr) {
                leaveOut(pending.location, "--max-bytes");
                continue;
            }
            CheckedDocument document = checkOne(pending, queue, recursive, results);
            // checkOne had already counted this document, so the count is taken back. No result is
            // stored and no picture was asked for, so the indexes held by queued pictures stay
            // right.
            if (pending.abandoned) {
                --_summary.documents;
                leaveOut(pending.location, "--max-seconds");
                continue;
            }
            // The first result of a target carries the name the user gave, not the normalised or
            // absolute one.
            if (isTarget) {
                document.source = target;
                isTarget = false;
            }
            results.push_back(std::move(document));
        }
    }
    // Must precede the sorting and counting below, because pictures that fail add findings to
    // documents already in the results.
    finishPictures(results, true);
    _pictureQueue.clear();
    for (CheckedDocument& document : results) {
        // In the order of the text, as a compiler lists them; the whole document's first.
        std::stable_sort(document.findings.begin(), document.findings.end(),
                         [](const DocumentFinding& left, const DocumentFinding& right) {
                             return std::tie(left.position.line, left.position.column) <
                                    std::tie(right.position.line, right.position.column);
                         });
        _summary.problems += document.findings.size();
    }
    return results;
}

// Keeps transfers going for the first few remote documents in the queue. Those already requested
// count towards the number too, so repeated calls top it up and do not exceed it; local files and
// URLs that cannot be fetched are passed over without counting.
void DocumentChecker::startDocumentsAhead(std::deque<Pending>& queue) {
    std::size_t started = 0;
    for (Pending& pending : queue) {
        if (started == kDocumentsInFlight || overTimeLimit()) {
            return;
        }
        if (!pending.remote || !isFetchableUrl(pending.location)) {
            continue;
        }
        if (pending.download == nullptr) {
            // The rest keep no download, by which check recognises that they are to be left out.
            if (overByteLimit()) {
                return;
            }
            pending.download = requestDocument(pending.location);
        }
        ++started;
    }
}

// Returns when the condition holds or the time is up, and the caller has to find out which. The
// condition is tested first, so a transfer that is done by the deadline is still used. Picture
// transfers move on during the wait and may add findings to earlier results.
void DocumentChecker::waitFor(const std::function<bool()>& finished, std::vector<CheckedDocument>& results) {
    // The client's timeouts bound each transfer; the time limit bounds the whole check.
    while (!finished() && !overTimeLimit()) {
        deliverResponses();
        finishPictures(results, false);
        std::this_thread::sleep_for(kFramePause);
    }
}

// Records one screen or picture passed over because of a limit. Each limit is named once, in the
// order first met, and only the first three locations are kept as examples, while the count covers
// them all.
void DocumentChecker::leaveOut(const std::string& location, const char* limit) {
    constexpr std::size_t kExamples = 3;
    ++_summary.notFollowed;
    if (std::find(_summary.limitsMet.begin(), _summary.limitsMet.end(), limit) == _summary.limitsMet.end()) {
        _summary.limitsMet.emplace_back(limit);
    }
    if (_summary.notFollowedExamples.size() < kExamples) {
        _summary.notFollowedExamples.push_back(location);
    }
}

// Queues a linked screen unless it is known already or a limit forbids it.
void DocumentChecker::follow(Pending link, std::deque<Pending>& queue) {
    if (link.remote && isFetchableUrl(link.location)) {
        link.location = normalisedUrl(link.location);
    }
    const std::string key = link.remote ? link.location : link.root + "/" + link.location;
    // The key is stored before the limits are tested, so a screen that many documents link to is
    // counted as left out once, and a later link to it does not bring it back.
    if (!_seen.insert(key).second) {
        return;
    }
    // With a depth limit of 2, a link at depth 2 is still queued and one at depth 3 is left out.
    if (link.depth > _limits.depth) {
        leaveOut(link.location, "--max-depth");
    } else if (_summary.documents + queue.size() >= _limits.documents) {
        leaveOut(link.location, "--max-documents");
    } else {
        queue.push_back(std::move(link));
    }
}

// Reads one document, then hands its pictures and, when recursive, its links on to their queues.
// The caller must store the returned document next, or drop it when pending is marked abandoned.
CheckedDocument DocumentChecker::checkOne(Pending& pending, std::deque<Pending>& queue, bool recursive,
                                          std::vector<CheckedDocument>& results) {
    DocumentReport report;
    ++_summary.documents;
    CheckedDocument document =
        pending.remote ? checkUrl(pending, report, results) : checkFile(pending, report);
    if (pending.abandoned) {
        return document;
    }
    // An empty report beside a finding means the document was not read at all. One that was read
    // but has faults in its text keeps them under its own name.
    if (!document.parsed && !pending.namedIn.empty() && report.findings().empty() &&
        !document.findings.empty()) {
        // A linked screen that cannot be read is a fault of the document that names it, there.
        document.source = pending.namedIn;
        document.findings.front().position = pending.namedAt;
        document.findings.front().message =
            "screen \"" + pending.location + "\" " + document.findings.front().message;
    }
    // The index is the place this document will have once check appends it; nothing else may be
    // added to the results before then.
    askForPictures(report, results.size());
    if (recursive) {
        for (const NamedLink& named : report.screenLinks()) {
            Pending link;
            link.location = named.link.location;
            link.remote = named.link.remote;
            // A local link is resolved under the same root and data folder as the document that
            // names it; a remote one needs neither.
            if (!link.remote) {
                link.root = pending.root;
                link.dataFolder = pending.dataFolder;
            }
            link.depth = pending.depth + 1;
            link.namedIn = document.source;
            link.namedAt = named.position;
            follow(std::move(link), queue);
        }
    }
    return document;
}

// Queues the pictures without starting them; finishPictures does that. A picture shown by several
// documents is fetched once, and a failure is reported at the first place that named it.
void DocumentChecker::askForPictures(const DocumentReport& report, std::size_t resultIndex) {
    for (const NamedLink& named : report.remotePictures()) {
        std::string key = normalisedUrl(named.link.location);
        if (!_seenPictures.insert(key).second) {
            continue;
        }
        // Counts pictures accepted over the whole check, whereas the summary counts those whose
        // transfer was started.
        if (_picturesAsked >= _limits.pictures) {
            leaveOut(named.link.location, "--max-pictures");
            continue;
        }
        ++_picturesAsked;
        // The address is kept in both forms: as written for messages, normalised for the request.
        _pictureQueue.push_back({resultIndex, named.position, named.link.location, std::move(key), nullptr});
    }
}

// Each pass collects finished transfers, frees their places and starts waiting ones up to the
// permitted number. Without waitForAll it makes a single pass, so it can be called from another
// wait; with it, passes repeat until the queue is empty or the time is up.
void DocumentChecker::finishPictures(std::vector<CheckedDocument>& results, bool waitForAll) {
    for (;;) {
        std::size_t inFlight = 0;
        for (auto picture = _pictureQueue.begin(); picture != _pictureQueue.end();) {
            if (picture->download != nullptr && picture->download->done) {
                // Bytes count even when the transfer failed, since they were received all the
                // same.
                _bytes += picture->download->bodyBytes;
                std::string problem;
                if (!picture->download->succeeded) {
                    problem = "cannot be fetched: " + transferProblem(*picture->download);
                } else if (picture->download->bodyBytes == 0) {
                    problem = "cannot be fetched: " + describeProblem(LoadFailure::emptyAnswer());
                }
                // The test keeps a picture whose document has no stored result from writing past
                // the end.
                if (!problem.empty() && picture->resultIndex < results.size()) {
                    results[picture->resultIndex].findings.push_back(
                        {picture->position, "picture \"" + picture->written + "\" " + problem});
                }
                // erase returns the element after the removed one, which is why the loop does not
                // advance by itself.
                picture = _pictureQueue.erase(picture);
                continue;
            }
            if (picture->download == nullptr && inFlight == kPicturesInFlight) {
                break;  // the pictures still to start all come after this one
            }
            if (picture->download == nullptr) {
                // Limits are tested just before a transfer starts. A picture already on its way is
                // not stopped by the byte limit.
                if (overTimeLimit()) {
                    leaveOut(picture->written, "--max-seconds");
                    picture = _pictureQueue.erase(picture);
                    continue;
                }
                if (overByteLimit()) {
                    leaveOut(picture->written, "--max-bytes");
                    picture = _pictureQueue.erase(picture);
                    continue;
                }
                ++_summary.pictures;
                picture->download = startPictureDownload(picture->url);
            }
            if (picture->download != nullptr) {
                ++inFlight;
            }
            ++picture;
        }
        if (!waitForAll || _pictureQueue.empty() || overTimeLimit()) {
            // Out of time, everything still queued is given up, transfers under way included.
            // Their callbacks own their Download records, so a late answer does not depend on the
            // queue.
            if (overTimeLimit()) {
                for (const QueuedPicture& left : _pictureQueue) {
                    leaveOut(left.written, "--max-seconds");
                }
                _pictureQueue.clear();
            }
            return;
        }
        deliverResponses();
        std::this_thread::sleep_for(kFramePause);
    }
}

CheckedDocument DocumentChecker::checkFile(const Pending& pending, DocumentReport& report) {
    // The root has to be set before reading, because the location is looked up under it and
    // another document may have left a different one.
    engine::FileUtils::getInstance()->setResourceRoot(pending.root);
    const std::string source = printedPath(pending.location);
    // Starts as a failure, so a status that is not filled in cannot pass for a successful read.
    DataFileStatus status = DataFileStatus::Unreadable;
    const std::shared_ptr<const ScreenModel> model =
        readScreenFile(pending.location, ModelDetail::Report, &status);
    // The model is used only once the status says the file was read. A file that was read but does
    // not parse goes on from here, with its faults in the report.
    if (status != DataFileStatus::Read) {
        return unreadable(source, std::string("cannot be read: ") + describeStatus(status));
    }
    report = model->report;
    return {source, report.parsed(), report.findings()};
}

CheckedDocument DocumentChecker::checkUrl(Pending& pending, DocumentReport& report,
                                          std::vector<CheckedDocument>& results) {
    const std::string& url = pending.location;
    if (!isFetchableUrl(url)) {
        return unreadable(url, "cannot be fetched: " + describeProblem(LoadFailure::ofTransfer(
                                                           engine::network::HttpErrorKind::NotAllowed)));
    }
    // Usually startDocumentsAhead has made the request already; this covers a document that comes
    // here without one.
    if (pending.download == nullptr) {
        pending.download = requestDocument(url);
    }
    const std::shared_ptr<Download> download = std::move(pending.download);
    waitFor([&download] { return download->done; }, results);
    // The wait ended through the time limit. The flag tells check to discard the blank document
    // returned here.
    if (!download->done) {
        pending.abandoned = true;
        return {};
    }
    _bytes += download->bodyBytes;
    if (download->failure) {
        return unreadable(url, "cannot be fetched: " + describeProblem(*download->failure, true));
    }
    // No length is passed, so the reader depends on the ending byte kept in the body.
    const std::shared_ptr<const ScreenModel> model = readScreenModel(
        download->body.data(), ScreenSource{true, url}, widgetFactories(), ModelDetail::Report);
    report = model->report;
    return {url, report.parsed(), report.findings()};
}

// A document that did not parse outweighs any number of findings, so 2 is returned at once: one
// document with findings and one unparsed give 2. Findings alone give 1, and a list without
// either, or an empty one, gives 0.
int exitStatus(const std::vector<CheckedDocument>& documents) {
    int status = 0;
    for (const CheckedDocument& document : documents) {
        if (!document.parsed) {
            return 2;
        }
        if (!document.findings.empty()) {
            status = 1;
        }
    }
    return status;
}

std::string formatText(const std::vector<CheckedDocument>& documents) {
    std::string text;
    for (const CheckedDocument& document : documents) {
        for (const DocumentFinding& finding : document.findings) {
            text += printable::printable(document.source);
            if (finding.position.line != 0) {
                text += ":" + std::to_string(finding.position.line) + ":" +
                        std::to_string(finding.position.column);
            }
            text += ": " + printable::printable(finding.message) + "\n";
        }
    }
    return text;
}

namespace {

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t index = 0; index < words.size(); ++index) {
        text += (index == 0 ? "" : index + 1 == words.size() ? " and " : ", ") + words[index];
    }
    return text;
}

}  // namespace

// Gives a line of totals, as in "checked 1 document and 3 pictures: 0 problems", followed by what
// was passed over, if anything. The problem total is only right after check has finished, as it is
// summed there at the end.
std::string formatSummary(const CheckSummary& summary) {
    const auto counted = [](std::size_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    std::string text = "checked " + counted(summary.documents, "document", "documents") + " and " +
                       counted(summary.pictures, "picture", "pictures") + ": " +
                       counted(summary.problems, "problem", "problems") + "\n";
    // leaveOut raises the count and names the limit together, so there is at least one limit to
    // list here.
    if (summary.notFollowed > 0) {
        text += "not followed: " + counted(summary.notFollowed, "screen or picture", "screens and pictures") +
                ", the " + (summary.limitsMet.size() == 1 ? "limit " : "limits ") +
                joined(summary.limitsMet) +
                (summary.limitsMet.size() == 1 ? " was met (raise it to go further)"
                                               : " were met (raise them to go further)");
        for (const std::string& example : summary.notFollowedExamples) {
            text += "\n  not followed: " + printable::printable(example);
        }
        text += "\n";
    }
    return text;
}

// Writes the same results as one JSON object on a single line: the exit status, the documents with
// their findings, then the totals. Strings pass through printable as in the text form, so both
// outputs show the same wording.
std::string formatJson(const std::vector<CheckedDocument>& documents, const CheckSummary& summary) {
    const auto writeString = [](rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text) {
        const std::string shown = printable::printable(text);
        writer.String(shown.c_str(), static_cast<rapidjson::SizeType>(shown.size()));
    };
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("status");
    writer.Int(exitStatus(documents));
    writer.Key("documents");
    writer.StartArray();
    for (const CheckedDocument& document : documents) {
        writer.StartObject();
        writer.Key("source");
        writeString(writer, document.source);
        writer.Key("parsed");
        writer.Bool(document.parsed);
        writer.Key("findings");
        writer.StartArray();
        for (const DocumentFinding& finding : document.findings) {
            writer.StartObject();
            // A finding about the whole document has no line or column key at all, so a reader of
            // the output must not expect them in each finding.
            if (finding.position.line != 0) {
                writer.Key("line");
                writer.Uint64(finding.position.line);
                writer.Key("column");
                writer.Uint64(finding.position.column);
            }
            writer.Key("message");
            writeString(writer, finding.message);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("summary");
    writer.StartObject();
    writer.Key("documents");
    writer.Uint64(summary.documents);
    writer.Key("pictures");
    writer.Uint64(summary.pictures);
    writer.Key("problems");
    writer.Uint64(summary.problems);
    writer.Key("not_followed");
    writer.Uint64(summary.notFollowed);
    writer.Key("limits_met");
    writer.StartArray();
    // The list is empty when no limit was met, but the key is written either way.
    for (const std::string& limit : summary.limitsMet) {
        writeString(writer, limit);
    }
    writer.EndArray();
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace velnorzui::check
