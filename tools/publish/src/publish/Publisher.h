#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "publish/SourceTree.h"

namespace velnorzui::publish {

struct PublishOptions {
    std::filesystem::path source;
    std::filesystem::path output;
    // Links are relative to their document when empty, else this URL followed by the file's path.
    std::string baseUrl;
    // The top folder's screen title; empty means the source folder's name.
    std::string title;
    // Pictures processed at once; 0 means one per core.
    unsigned jobs = 0;
};

// What a run did.
struct PublishSummary {
    bool ok = false;  // false when the run could not start (the message says why)
    std::string error;
    size_t pictures = 0;        // pictures published (processed now or kept from the last run)
    size_t processed = 0;       // of those, read and converted in this run
    size_t screensWritten = 0;  // screen documents whose contents changed
    size_t screensUnchanged = 0;
    size_t removed = 0;  // files of the last run that are no longer published
    // Folders found as the last run left them (their source listing, what their screens are made
    // of and their output folders), whose state and files were not looked at again.
    size_t foldersStanding = 0;
    std::vector<SkippedEntry> skipped;  // files left out, with the reason
    double seconds = 0.0;
};

// Told about the run as it goes, from the thread that calls publishSite (calls never overlap).
class PublishListener {
  public:
    virtual ~PublishListener() = default;
    // `toProcess` of the tree's `total` pictures need processing in this run.
    virtual void started(size_t toProcess, size_t total) = 0;
    // One picture processed; `problem` is empty when it was published, else why it was skipped.
    virtual void pictureDone(const std::string& source, const std::string& problem) = 0;
};

// Publishes the tree at options.source into options.output: a screen per folder (the top one is
// index.json), a screen per picture and the pictures' levels and tiles, as plain files inside
// the output folder and nowhere else. Runs incrementally against what the last run into the same
// folder recorded, and processes pictures on all cores.
PublishSummary publishSite(const PublishOptions& options, PublishListener& listener);

}  // namespace velnorzui::publish
