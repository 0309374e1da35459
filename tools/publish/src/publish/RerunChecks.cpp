/*
 * Gathers the evidence by which a rerun can keep earlier output: digests of a folder's inputs and
 * of a file's bytes, and the file system facts of output folders. settledFolderFacts gives facts
 * steady enough to record, and standingOutputs compares recorded facts with a fresh look. Failure
 * never counts as a match: a folder that cannot be looked at is left out, and an unreadable file
 * gives no digest.
 */
#include "publish/RerunChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "publish/Digest.h"
#include "publish/SettledTimes.h"

namespace velnorzui::publish {

namespace {

// Files are seldom written during a run; waiting longer than this for a time stamped ahead (a
// clock set back) would only hold the run up, and such a time is then not trusted.
constexpr std::int64_t kLongestSettlingWait = 3000000000;

// The later of the two times, so that a folder passes as settled only when both are.
std::int64_t newestTime(const FileFacts& facts) {
    return std::max(facts.modified, facts.changed);
}

}  // namespace

std::string folderContext(const std::string& build, const std::string& baseUrl, const SourceTree& tree,
                          size_t folder) {
    if (build.empty()) {
        return {};
    }
    const SourceFolder& source = tree.folders[folder];
    std::string facts = build + '\n' + baseUrl + '\n' + source.siteFolder + '\n' + source.source + '\n' +
                        source.title + '\n' + hexOf(source.listing) + '\n';
    for (size_t child : source.children) {
        // Children enter in list order, so reordering them changes the digest just as a new title
        // does.
        facts += tree.folders[child].title + '\0' + tree.folders[child].siteFolder + '\n';
    }
    return hexOf(textDigest(facts));
}

std::set<std::string> standingOutputs(const OutputFolder& output,
                                      const std::vector<RecordedFolder>& recorded) {
    std::set<std::string> standing;
    for (const RecordedFolder& folder : recorded) {
        const std::optional<FileFacts> facts = output.factsOf(folder.path);
        if (facts && *facts == folder.facts) {
            standing.insert(folder.path);
        }
    }
    return standing;
}

std::set<std::string> foldersHolding(const std::vector<std::string>& files) {
    std::set<std::string> folders;
    for (const std::string& file : files) {
        const size_t slash = file.rfind('/');
        // "a/b/c.json" gives "a/b", and a path without a slash gives "".
        folders.insert(slash == std::string::npos ? std::string() : file.substr(0, slash));
    }
    return folders;
}

std::map<std::string, FileFacts> settledFolderFacts(const OutputFolder& output,
                                                    const std::set<std::string>& folders) {
    std::vector<std::int64_t> times;
    for (const std::string& folder : folders) {
        if (const std::optional<FileFacts> facts = output.factsOf(folder)) {
            times.push_back(newestTime(*facts));
        }
    }
    const std::int64_t now = waitUntilSettled(times, kLongestSettlingWait);
    std::map<std::string, FileFacts> settled;
    for (const std::string& folder : folders) {
        // Looked at again after the wait, because the first facts may be out of date. A folder
        // changed meanwhile carries a time too close to `now`, fails isSettled and is left out.
        const std::optional<FileFacts> facts = output.factsOf(folder);
        if (facts && isSettled(newestTime(*facts), now)) {
            settled[folder] = *facts;
        }
    }
    return settled;
}

std::optional<std::uint64_t> fileDigest(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::uint64_t digest = kDigestStart;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ::close(fd);
            // Zero is the end of the file, and an empty file yields kDigestStart. An error midway
            // discards the partial digest.
            return count == 0 ? std::optional<std::uint64_t>(digest) : std::nullopt;
        }
        // Carries the digest on from the previous chunk.
        digest = textDigest(std::string_view(buffer, static_cast<size_t>(count)), digest);
    }
}

}  // namespace velnorzui::publish
