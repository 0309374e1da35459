/*
 * Checks on disk that the resource root is a folder holding the required files, and words the
 * first fault found.
 */
#include "app/ResourceFolder.h"

#include <filesystem>
#include <system_error>

namespace velnorzui {

namespace fs = std::filesystem;

std::string resourceFolderProblem(const std::string& root) {
    std::error_code error;
    if (root.empty() || !fs::is_directory(fs::path(root), error)) {
        return "there is no resource folder at \"" + root + "\"";
    }
    // With an error code passed, a path that cannot be examined counts as missing instead of
    // throwing.
    for (const char* name : kRequiredResources) {
        if (!fs::is_regular_file(fs::path(root) / name, error)) {
            return "the resource folder \"" + root + "\" has no " + name;
        }
    }
    return {};
}

}  // namespace velnorzui
