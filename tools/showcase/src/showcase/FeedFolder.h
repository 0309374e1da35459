#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velnorzui::showcase {

// One picture file of a feed folder. `id` is the picture's name in URLs: the file name without
// its extension, reduced to characters that need no escaping and made unique within the feed.
struct FeedPicture {
    std::string id;
    std::string caption;
    std::filesystem::path file;
};

// The pictures found in one folder, sorted by file name. Only regular files that are listed in
// the folder itself and end in .png, .jpg or .jpeg (any case) count; everything else is ignored.
struct FeedFolder {
    std::string name;
    std::filesystem::path folder;
    std::vector<FeedPicture> pictures;
};

// Lists the folder; empty when it does not exist or cannot be read.
std::optional<FeedFolder> scanFeedFolder(const std::string& name, const std::filesystem::path& folder);

// "ceiling-cat_is watching" -> "Ceiling cat is watching".
std::string captionFromStem(const std::string& stem);

// "My cat (2)" -> "My-cat-2-": letters, digits, '-' and '_' are kept, anything else becomes '-'.
std::string urlSafeStem(const std::string& stem);

}  // namespace velnorzui::showcase
