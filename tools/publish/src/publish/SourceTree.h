#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velnorzui::publish {

// One picture file found in the source tree.
struct SourcePicture {
    std::filesystem::path file;  // to open
    std::string source;          // relative to SOURCE, '/' between components
    std::string id;              // its output name in its site folder (sanitised, unique there)
    std::string caption;         // from its file name
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
};

// One folder of the source tree and the site folder it becomes.
struct SourceFolder {
    std::string title;                    // the folder's own name (the tree's top: as given)
    std::string siteFolder;               // "" for the top, else sanitised names joined by '/'
    std::vector<SourcePicture> pictures;  // sorted by file name
    std::vector<size_t> children;         // indices into SourceTree::folders, sorted by name
};

// Something the walk left out, and why.
struct SkippedEntry {
    std::string source;
    std::string reason;
};

// The folders of a tree, the top one first, and what was left out.
struct SourceTree {
    std::vector<SourceFolder> folders;
    std::vector<SkippedEntry> skipped;
};

// The output names a site folder reserves for the publisher's own files and sub-folders; neither
// sub-folders nor pictures are given them.
const std::vector<std::string>& reservedSiteNames();

// Walks the tree under `top`. Pictures are regular files ending in .jpg, .jpeg or .png (any case);
// other files are listed as skipped (not pictures). Hidden entries (a leading '.') are passed over
// silently. Names with "..", control characters or backslashes are skipped, as is every symbolic
// link whose target lies outside the tree and every link to a folder (which could lead the walk in
// circles). `title` names the top folder; empty means the top folder's own name.
SourceTree walkSourceTree(const std::filesystem::path& top, const std::string& title = {});

}  // namespace velnorzui::publish
