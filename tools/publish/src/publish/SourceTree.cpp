#include "publish/SourceTree.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "publish/Naming.h"
#include "publish/PrintableText.h"

namespace velnorzui::publish {

namespace fs = std::filesystem;

namespace {

bool hasPictureExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

bool isInside(const fs::path& candidate, const fs::path& top) {
    auto [topEnd, candidateAt] = std::mismatch(top.begin(), top.end(), candidate.begin(), candidate.end());
    return topEnd == top.end();
}

std::int64_t modifiedNanoseconds(const fs::path& file, std::error_code& error) {
    const fs::file_time_type time = fs::last_write_time(file, error);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

struct Walker {
    fs::path realTop;
    SourceTree tree;

    void walk(size_t folderIndex, const fs::path& folder, const std::string& relative) {
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            entries.push_back(*it);
        }
        if (error) {
            tree.skipped.push_back({relative.empty() ? "." : relative, "the folder cannot be read"});
            return;
        }
        std::sort(
            entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

        std::vector<std::pair<fs::path, std::string>> subfolders;
        std::set<std::string> reserved(reservedSiteNames().begin(), reservedSiteNames().end());
        UniqueNames pictureNames;
        UniqueNames folderNames(reserved);
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            const std::string source = relative.empty() ? name : relative + "/" + name;
            if (!name.empty() && name[0] == '.') {
                continue;
            }
            if (!isAcceptableSourceName(name)) {
                tree.skipped.push_back({source, "its name is not one a site can use"});
                continue;
            }
            const bool link = entry.is_symlink(error);
            if (link) {
                const fs::path target = fs::weakly_canonical(entry.path(), error);
                if (error || !isInside(target, realTop)) {
                    tree.skipped.push_back({source, "a symbolic link that leads out of the source folder"});
                    continue;
                }
                if (fs::is_directory(target, error)) {
                    tree.skipped.push_back({source, "a symbolic link to a folder"});
                    continue;
                }
            }
            if (entry.is_directory(error)) {
                subfolders.emplace_back(entry.path(), source);
                continue;
            }
            if (!entry.is_regular_file(error)) {
                tree.skipped.push_back({source, "not a regular file"});
                continue;
            }
            if (!hasPictureExtension(entry.path())) {
                tree.skipped.push_back({source, "not a picture (only .jpg, .jpeg and .png are published)"});
                continue;
            }
            SourcePicture picture;
            picture.file = entry.path();
            picture.source = source;
            picture.id = pictureNames.claim(entry.path().stem().string());
            picture.caption = captionFromStem(entry.path().stem().string());
            picture.size = entry.file_size(error);
            picture.modified = modifiedNanoseconds(entry.path(), error);
            if (error) {
                tree.skipped.push_back({source, "cannot be read"});
                continue;
            }
            tree.folders[folderIndex].pictures.push_back(std::move(picture));
        }

        for (const auto& [path, source] : subfolders) {
            SourceFolder child;
            child.title = validUtf8(path.filename().string());
            child.siteFolder = joinName(tree.folders[folderIndex].siteFolder, folderNames.claim(child.title));
            const size_t childIndex = tree.folders.size();
            tree.folders.push_back(std::move(child));
            tree.folders[folderIndex].children.push_back(childIndex);
            walk(childIndex, path, source);
        }
    }

    static std::string joinName(const std::string& parent, const std::string& name) {
        return parent.empty() ? name : parent + "/" + name;
    }
};

}  // namespace

const std::vector<std::string>& reservedSiteNames() {
    static const std::vector<std::string> names{"index",    "thumbnails", "highlights",     "medium",
                                                "pictures", "screens",    "tiles",          "pyramids",
                                                "blank",    "folder",     "folder-pressed", "tile-blank",
                                                "overview", "cell",       "cell-pressed"};
    return names;
}

SourceTree walkSourceTree(const fs::path& top, const std::string& title) {
    Walker walker;
    std::error_code error;
    walker.realTop = fs::weakly_canonical(top, error);
    SourceFolder root;
    const fs::path named = walker.realTop.filename().empty() ? walker.realTop.parent_path() : walker.realTop;
    root.title = validUtf8(title.empty() ? named.filename().string() : title);
    walker.tree.folders.push_back(std::move(root));
    if (error || !fs::is_directory(walker.realTop, error)) {
        walker.tree.skipped.push_back({top.string(), "not a readable folder"});
        return std::move(walker.tree);
    }
    walker.walk(0, walker.realTop, "");
    return std::move(walker.tree);
}

}  // namespace velnorzui::publish
