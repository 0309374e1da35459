#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "publish/FileFacts.h"

namespace velnorzui::publish {

// One picture file found in the source tree.
struct SourcePicture {
    std::filesystem::path file;  // to open
    std::string source;          // relative to SOURCE, '/' between components
    std::string id;              // its output name in its site folder (sanitised, unique there)
    std::string caption;         // from its file name
    FileFacts facts;
};

// One folder of the source tree and the site folder it becomes.
struct SourceFolder {
    std::string title;                    // the folder's own name (the tree's top: as given)
    std::string siteFolder;               // "" for the top, else sanitised names joined by '/'
    std::string source;                   // relative to SOURCE ("" for the top)
    std::vector<SourcePicture> pictures;  // sorted by file name
    std::vector<size_t> children;         // indices into SourceTree::folders, sorted by name
    // A digest of the folder's listing: every entry's name and kind, and each picture's facts. Equal
    // listings mean the same pictures, unchanged, and the same sub-folders.
    std::uint64_t listing = 0;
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

// The facts of the file at `path` (links followed); false when it cannot be looked at.
bool readFileFacts(const std::filesystem::path& path, FileFacts& facts);

// Walks the tree under `top`. Pictures are regular files ending in .jpg, .jpeg or .png (any case);
// other files are listed as skipped (not pictures). Hidden entries (a leading '.') are passed over
// silently. Names with "..", control characters or backslashes are skipped, as is every symbolic
// link whose target lies outside the tree and every link to a folder (which could lead the walk in
// circles). `title` names the top folder; empty means the top folder's own name. The folders are
// listed on `threads` threads at once; the result does not depend on how many.
SourceTree walkSourceTree(const std::filesystem::path& top, const std::string& title = {},
                          unsigned threads = 1);

}  // namespace velnorzui::publish
