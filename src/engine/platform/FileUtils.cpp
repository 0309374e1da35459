#include "engine/platform/FileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/base/Engine.h"

namespace engine {

namespace fs = std::filesystem;

// The installed layout puts the resources beside the executable's bin/ folder; a build run
// from the tree falls back to the sources' resources/.
std::string FileUtils::defaultResourceRoot() {
    if (const char* fromEnvironment = std::getenv("VELNORZUI_RESOURCES");
        fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return fromEnvironment;
    }
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path installed = executable.parent_path() / ".." / VELNORZUI_INSTALL_RESOURCES;
        if (fs::is_directory(installed, error)) {
            return installed.lexically_normal().string();
        }
    }
    return VELNORZUI_SOURCE_RESOURCES;
}

namespace {

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// The whole file, or nothing when it is missing, unreadable or over the size cap; a file that
// is too large is refused before anything of it is read.
std::string readWholeFile(const std::string& path) {
    std::string contents;
    if (!isRegularFile(path)) {
        return contents;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > FileUtils::kMaxFileSize) {
        return contents;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return contents;
    }
    contents.reserve(static_cast<std::size_t>(size));
    // Reading stops at the cap also for a file that grew since it was measured.
    char buffer[65536];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        contents.append(buffer, static_cast<std::size_t>(stream.gcount()));
        if (contents.size() > FileUtils::kMaxFileSize) {
            return {};
        }
    }
    if (stream.bad()) {
        contents.clear();
    }
    return contents;
}

}  // namespace

FileUtils::FileUtils() : _root(defaultResourceRoot()) {}

FileUtils* FileUtils::getInstance() {
    return &Engine::get().files();
}

void FileUtils::setResourceRoot(const std::string& root) {
    _root = root;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) {
        return {};
    }
    const std::string full = pathUnderRoot(name);
    return isRegularFile(full) ? full : std::string();
}

std::string FileUtils::pathUnderRoot(const std::string& name) const {
    const fs::path path(name);
    return path.is_absolute() ? name : (fs::path(_root) / path).string();
}

bool FileUtils::isFileExist(const std::string& name) const {
    return !fullPathForFilename(name).empty();
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    return readWholeFile(fullPathForFilename(name));
}

std::vector<std::uint8_t> FileUtils::getDataFromFile(const std::string& name) const {
    const std::string bytes = readWholeFile(fullPathForFilename(name));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace engine
