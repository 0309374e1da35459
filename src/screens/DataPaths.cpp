/*
 * Decides whether a path written in a document may be used in its data folder, and converts
 * between such a path and the location string that carries the folder along. A path is judged
 * first on its text and then, if the file exists, by comparing the canonical places of file and
 * folder. While a DataFolderVerdictScope is open, verdicts and folder places are kept in one
 * memory held by the engine; the outermost scope's end or a changed resource root empties it. The
 * afresh route never touches that memory.
 */
#include "screens/DataPaths.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "engine/base/Engine.h"
#include "engine/platform/FileUtils.h"

namespace velnorzui {

namespace fs = std::filesystem;

namespace {

// True when `path` is a relative path whose ".." never climbs above where it starts and which
// ends below it, judged on its text alone.
bool staysBelowStart(const std::string& path) {
    // The depth is tested at every step, not just at the end: "a/../b" goes 1, 0, 1 and passes,
    // while "a/../../b" reaches -1 and fails although it would finish at 0. A path ending at depth
    // 0, such as "a/..", names the start itself and fails too.
    int depth = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(start, end - start);
        if (component == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return depth > 0;
}

// True when `inner` is `outer` or lies beneath it; both are canonical.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    // Whole components are compared, so "/srv/data2" is not within "/srv/data" although the text
    // begins alike.
    auto innerPart = inner.begin();
    for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart, ++innerPart) {
        if (innerPart == inner.end() || *innerPart != *outerPart) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The length 2 given to the string makes the NUL part of the searched set; without it the literal
// would end after the backslash.
bool hasDataFolderForm(const std::string& documentPath) {
    return !documentPath.empty() && documentPath.front() != '/' &&
           documentPath.find_first_of(std::string("\\\0", 2)) == std::string::npos &&
           staysBelowStart(documentPath);
}

// [SECTION] Locations ---------------------------------------------------------------------------

namespace {

constexpr const char* kFolderMark = "/./";

// An absolute folder written as the file system's plain name of it: no empty, "." or ".."
// component, and no trailing slash except for the root itself.
bool isPlainAbsoluteFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos) {
        return false;
    }
    if (folder == "/") {
        return true;
    }
    std::size_t start = 1;
    // The "<=" lets the loop see the empty component behind a trailing slash: for "/a/" the second
    // round starts at 3, the string's size, and refuses it.
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) {
            end = folder.size();
        }
        const std::string component = folder.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::optional<DataLocation> splitDataLocation(const std::string& location) {
    const std::string prefix = kDataFolderPrefix;
    DataLocation parts;
    if (location.compare(0, prefix.size(), prefix) == 0) {
        parts.path = location.substr(prefix.size());
    } else if (!location.empty() && location.front() == '/') {
        // The first "/./" decides, otherwise the last slash. "/home/me/site/./screens/a.json"
        // splits at 13 into "/home/me/site" and "screens/a.json"; "/home/me/a.json" splits at 8
        // into "/home/me" and "a.json". A split at 0 means the root, whose name would otherwise
        // come out empty and stand for the program's own folder.
        const std::size_t mark = location.find(kFolderMark);
        const std::size_t split = mark != std::string::npos ? mark : location.rfind('/');
        parts.folder = split == 0 ? "/" : location.substr(0, split);
        parts.path = location.substr(split + (mark != std::string::npos ? 3 : 1));
        if (!isPlainAbsoluteFolder(parts.folder)) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (!hasDataFolderForm(parts.path)) {
        return std::nullopt;
    }
    return parts;
}

// Must stay the inverse of splitDataLocation. A path with a slash needs the mark, since the last
// slash would otherwise be taken as the end of the folder. The root contributes no text of its
// own, giving "/a.json" or "/./a/b.json".
std::string joinDataLocation(const std::string& folder, const std::string& path) {
    if (folder.empty()) {
        return kDataFolderPrefix + path;
    }
    const std::string base = folder == "/" ? std::string() : folder;
    return base + (path.find('/') == std::string::npos ? "/" : kFolderMark) + path;
}

std::string dataFolderOf(const std::string& location) {
    const std::optional<DataLocation> parts = splitDataLocation(location);
    return parts ? parts->folder : std::string();
}

std::string dataFolderDirectory(const std::string& folder) {
    return folder.empty() ? engine::FileUtils::getInstance()->getResourceRoot() + "/data" : folder;
}

// [SECTION] Verdicts ----------------------------------------------------------------------------

namespace {

// What the open verdict scopes remember; empty while none is open. Part of the program's state in
// the engine object.
struct VerdictMemory {
    struct Folder {
        fs::path real;
        std::error_code error;
    };
    // A count rather than a flag, because scopes nest: closing an inner one must leave the memory
    // to the outer.
    int openScopes = 0;
    // The root the remembered entries were judged under; dataFolderPath drops them when it differs
    // from the current one.
    std::string resourceRoot;
    // By data folder as a location names it (empty for the program's own).
    std::unordered_map<std::string, Folder> folders;
    // By data folder, then by document path.
    std::unordered_map<std::string, std::unordered_map<std::string, std::optional<std::string>>> verdicts;
};

VerdictMemory& verdictMemory() {
    return engine::Engine::get().programState<VerdictMemory>();
}

enum class Verdicts { Remembered, Afresh };

// A data folder's real location, once per verdict scope (unless judged afresh).
fs::path canonicalDataFolder(const std::string& folder, Verdicts verdicts, std::error_code& error) {
    // Returns before verdictMemory is reached, so a call from another thread shares no
    // unsynchronised state here.
    if (verdicts == Verdicts::Afresh) {
        return fs::canonical(fs::path(dataFolderDirectory(folder)), error);
    }
    VerdictMemory& memory = verdictMemory();
    if (memory.openScopes > 0) {
        const auto known = memory.folders.find(folder);
        if (known != memory.folders.end()) {
            error = known->second.error;
            return known->second.real;
        }
    }
    const fs::path real = fs::canonical(fs::path(dataFolderDirectory(folder)), error);
    if (memory.openScopes > 0) {
        // The error is stored with the place, so a folder that could not be resolved keeps failing
        // until the memory is emptied.
        memory.folders.emplace(folder, VerdictMemory::Folder{real, error});
    }
    return real;
}

std::optional<std::string> judgeDataFolderPath(const std::string& documentPath, const std::string& folder,
                                               Verdicts verdicts) {
    if (!hasDataFolderForm(documentPath) || (!folder.empty() && !isPlainAbsoluteFolder(folder))) {
        return std::nullopt;
    }
    std::string name = joinDataLocation(folder, documentPath);

    // A symbolic link inside the folder may still lead out of it: judge where the file really is.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(name);
    if (fullPath.empty()) {
        return name;  // missing: opening it fails like any missing file
    }
    std::error_code error;
    const fs::path real = canonicalDataFolder(folder, verdicts, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path file = fs::canonical(fullPath, error);
    // isWithin also accepts equality, so a link that leads back to the data folder itself has to
    // be refused separately.
    if (error || !isWithin(file, real) || file == real) {
        return std::nullopt;
    }
    return name;
}

}  // namespace

DataFolderVerdictScope::DataFolderVerdictScope() {
    ++verdictMemory().openScopes;
}

DataFolderVerdictScope::~DataFolderVerdictScope() {
    VerdictMemory& memory = verdictMemory();
    if (--memory.openScopes == 0) {
        memory.verdicts.clear();
        memory.folders.clear();
        memory.resourceRoot.clear();
    }
}

std::optional<std::string> dataFolderPath(const std::string& documentPath) {
    return dataFolderPath(documentPath, std::string());
}

std::optional<std::string> dataFolderPath(const std::string& documentPath, const std::string& folder) {
    VerdictMemory& memory = verdictMemory();
    if (memory.openScopes == 0) {
        return judgeDataFolderPath(documentPath, folder, Verdicts::Remembered);
    }
    const std::string& root = engine::FileUtils::getInstance()->getResourceRoot();
    // The program's own folder lies under the resource root, so a new root makes its entries
    // stale. This comes before the lookup below, as clearing would destroy the map that `verdicts`
    // refers to.
    if (memory.resourceRoot != root) {
        memory.verdicts.clear();
        memory.folders.clear();
        memory.resourceRoot = root;
    }
    auto& verdicts = memory.verdicts[folder];
    const auto known = verdicts.find(documentPath);
    if (known != verdicts.end()) {
        return known->second;
    }
    std::optional<std::string> verdict = judgeDataFolderPath(documentPath, folder, Verdicts::Remembered);
    verdicts.emplace(documentPath, verdict);
    return verdict;
}

std::optional<std::string> dataFolderPathAfresh(const std::string& documentPath, const std::string& folder) {
    return judgeDataFolderPath(documentPath, folder, Verdicts::Afresh);
}

// A well-formed location whose file is missing also gives true, because dataFolderPath does not
// refuse missing files. Being answered through the shared memory, this belongs on the same thread
// as the scopes.
bool isInsideDataFolder(const std::string& location) {
    const std::optional<DataLocation> parts = splitDataLocation(location);
    return parts && dataFolderPath(parts->path, parts->folder).has_value();
}

}  // namespace velnorzui
