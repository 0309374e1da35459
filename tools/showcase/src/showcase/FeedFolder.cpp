/*
 * Turns a directory listing into an ordered set of pictures with URL ids and captions. Entries are
 * filtered by name, kind and extension, then the paths are sorted, and ids are handed out last, so
 * the numbering of clashing ids follows the sorted order and not the order in which the file
 * system lists entries.
 */
#include "showcase/FeedFolder.h"

#include "publish/Naming.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

namespace velnorzui::showcase {

namespace {

bool isPictureExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

}  // namespace

// The feeds are published by velnorzui-publish's code; their names and captions are its own.
std::string captionFromStem(const std::string& stem) {
    return publish::captionFromStem(stem);
}

std::string urlSafeStem(const std::string& stem) {
    return publish::urlSafeStem(stem);
}

std::optional<FeedFolder> scanFeedFolder(const std::string& name, const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> files;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return std::nullopt;
    }
    for (const auto& entry : entries) {
        std::string fileName = entry.path().filename().string();
        // Passing the error code picks the overload that does not throw, so an entry whose status
        // cannot be read is skipped and the scan goes on.
        if (fileName.empty() || fileName[0] == '.' || !entry.is_regular_file(error)) {
            continue;
        }
        if (isPictureExtension(entry.path().extension().string())) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());

    FeedFolder feed{name, folder, {}};
    std::set<std::string> usedIds;
    for (const std::filesystem::path& file : files) {
        std::string stem = file.stem().string();
        std::string id = urlSafeStem(stem);
        // Different stems can reduce to one id. In sorted order "a b", "a-b-2" and "a-b" become
        // a-b, a-b-2 and a-b-3: the last finds both a-b and a-b-2 taken.
        for (int suffix = 2; usedIds.count(id) != 0; ++suffix) {
            id = urlSafeStem(stem) + "-" + std::to_string(suffix);
        }
        usedIds.insert(id);
        feed.pictures.push_back({id, captionFromStem(stem), file});
    }
    return feed;
}

}  // namespace velnorzui::showcase
