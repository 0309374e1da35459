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
    auto innerPart = inner.begin();
    for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart, ++innerPart) {
        if (innerPart == inner.end() || *innerPart != *outerPart) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool hasDataFolderForm(const std::string& documentPath) {
    return !documentPath.empty() && documentPath.front() != '/' &&
           documentPath.find_first_of(std::string("\\\0", 2)) == std::string::npos &&
           staysBelowStart(documentPath);
}

namespace {

// What the open verdict scopes remember; empty while none is open. Part of the program's state in
// the engine object.
struct VerdictMemory {
    int openScopes = 0;
    std::string resourceRoot;
    bool hasFolder = false;
    fs::path folder;
    std::error_code folderError;
    std::unordered_map<std::string, std::optional<std::string>> verdicts;
};

VerdictMemory& verdictMemory() {
    return engine::Engine::get().programState<VerdictMemory>();
}

// The data folder's real location, once per verdict scope.
fs::path canonicalDataFolder(std::error_code& error) {
    VerdictMemory& memory = verdictMemory();
    if (memory.openScopes > 0 && memory.hasFolder) {
        error = memory.folderError;
        return memory.folder;
    }
    const fs::path folder =
        fs::canonical(fs::path(engine::FileUtils::getInstance()->getResourceRoot()) / "data", error);
    if (memory.openScopes > 0) {
        memory.hasFolder = true;
        memory.folder = folder;
        memory.folderError = error;
    }
    return folder;
}

std::optional<std::string> judgeDataFolderPath(const std::string& documentPath) {
    if (!hasDataFolderForm(documentPath)) {
        return std::nullopt;
    }
    std::string name = kDataFolderPrefix + documentPath;

    // A symbolic link inside the folder may still lead out of it: judge where the file really is.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(name);
    if (fullPath.empty()) {
        return name;  // missing: opening it fails like any missing file
    }
    std::error_code error;
    const fs::path folder = canonicalDataFolder(error);
    if (error) {
        return std::nullopt;
    }
    const fs::path file = fs::canonical(fullPath, error);
    if (error || !isWithin(file, folder) || file == folder) {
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
        memory.hasFolder = false;
        memory.resourceRoot.clear();
    }
}

std::optional<std::string> dataFolderPath(const std::string& documentPath) {
    VerdictMemory& memory = verdictMemory();
    if (memory.openScopes == 0) {
        return judgeDataFolderPath(documentPath);
    }
    const std::string& root = engine::FileUtils::getInstance()->getResourceRoot();
    if (memory.resourceRoot != root) {
        memory.verdicts.clear();
        memory.hasFolder = false;
        memory.resourceRoot = root;
    }
    const auto known = memory.verdicts.find(documentPath);
    if (known != memory.verdicts.end()) {
        return known->second;
    }
    std::optional<std::string> verdict = judgeDataFolderPath(documentPath);
    memory.verdicts.emplace(documentPath, verdict);
    return verdict;
}

bool isInsideDataFolder(const std::string& resourceName) {
    const std::string prefix = kDataFolderPrefix;
    return resourceName.compare(0, prefix.size(), prefix) == 0 &&
           dataFolderPath(resourceName.substr(prefix.size())).has_value();
}

}  // namespace velnorzui
