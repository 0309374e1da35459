/*
 * Walks a source folder and builds the tree of folders and pictures to publish, with a reason for
 * what it skips. The work has two stages: `listTree` reads the disk on several threads into a map
 * of listings, then `TreeBuilder` goes through that map on the calling thread alone. Names are
 * claimed in the second stage, in sorted order, so thread timing cannot change the result. Along
 * the way each readable folder gets a digest of its visible entries, which changes when an entry
 * is added, removed or altered.
 */
#include "publish/SourceTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "publish/Digest.h"
#include "publish/Naming.h"
#include "publish/PrintableText.h"

namespace velnorzui::publish {

namespace fs = std::filesystem;

namespace {

// The extension is compared in lower case, so "Beach.JPG" counts. Taking the character as unsigned
// keeps `tolower` defined for bytes above 127.
bool hasPictureExtension(const std::string& name) {
    std::string extension = fs::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// Compares whole components, not characters: "/photos2/a" is not inside "/photos", while "/photos"
// itself is. It reads no disk, so both paths must already be resolved.
bool isInside(const fs::path& candidate, const fs::path& top) {
    auto [topEnd, candidateAt] = std::mismatch(top.begin(), top.end(), candidate.begin(), candidate.end());
    return topEnd == top.end();
}

// What one entry of a folder is, as the listing found it (links followed where they may be).
enum class EntryKind { Folder, File, Other, LinkOutside, LinkToFolder, Unreadable };

struct ListedEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    FileFacts facts;
};

// One folder's entries in name order, or that it could not be read.
struct Listing {
    bool readable = false;
    std::vector<ListedEntry> entries;
};

// Looks at the entry itself first, without following a link. A link is followed only once its
// resolved target proves to lie under `realTop`; a link to a regular file there becomes a File
// with the facts of its target.
ListedEntry listedEntry(int folder, const fs::path& folderPath, const std::string& name,
                        const fs::path& realTop) {
    ListedEntry entry;
    entry.name = name;
    struct stat information {};
    if (::fstatat(folder, name.c_str(), &information, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.kind = EntryKind::Unreadable;
        return entry;
    }
    if (S_ISLNK(information.st_mode)) {
        std::error_code error;
        const fs::path target = fs::weakly_canonical(folderPath / name, error);
        if (error || !isInside(target, realTop)) {
            entry.kind = EntryKind::LinkOutside;
            return entry;
        }
        // A link whose target is missing still resolves to a path, so it can pass the test above
        // and fail here.
        if (::fstatat(folder, name.c_str(), &information, 0) != 0) {
            entry.kind = EntryKind::Other;
            return entry;
        }
        // Linked folders get a kind of their own, which `listTree` does not queue; a link back to
        // a parent folder therefore cannot make the walk endless.
        if (S_ISDIR(information.st_mode)) {
            entry.kind = EntryKind::LinkToFolder;
            return entry;
        }
    }
    if (S_ISDIR(information.st_mode)) {
        entry.kind = EntryKind::Folder;
    } else if (S_ISREG(information.st_mode)) {
        entry.kind = EntryKind::File;
        entry.facts = factsFromStat(information);
    }
    return entry;
}

// Returning early leaves `readable` false, which tells a folder that could not be opened from one
// that is merely empty.
Listing listFolder(const fs::path& path, const fs::path& realTop) {
    Listing listing;
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return listing;
    }
    // From here the stream owns the descriptor and `closedir` closes it; the explicit close is for
    // the case where no stream was made.
    DIR* stream = ::fdopendir(folder);
    if (stream == nullptr) {
        ::close(folder);
        return listing;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    // `readdir` promises no order, and the order here decides the order of pictures, of name
    // claims and of the digest.
    std::sort(names.begin(), names.end());
    listing.readable = true;
    for (const std::string& name : names) {
        // Hidden entries are passed over unseen, as are those the walk would refuse by name.
        if (name[0] == '.' || !isAcceptableSourceName(name)) {
            // Other is a placeholder here, as `TreeBuilder` tests the name before it looks at the
            // kind. The entry is kept so that a refused name can still be reported.
            listing.entries.push_back({name, EntryKind::Other, {}});
            continue;
        }
        listing.entries.push_back(listedEntry(::dirfd(stream), path, name, realTop));
    }
    ::closedir(stream);
    return listing;
}

// Lists every folder of the tree on a few threads: each listing names the sub-folders still to
// list. The tree is then built from the listings alone, in one fixed order.
std::map<fs::path, Listing> listTree(const fs::path& realTop, unsigned threads) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<fs::path> pending{realTop};
    // Folders being listed at this moment. An empty `pending` does not end the walk while this is
    // above zero, because a busy worker may still add sub-folders.
    size_t busy = 0;
    std::map<fs::path, Listing> listings;
    auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return !pending.empty() || busy == 0; });
            if (pending.empty()) {
                return;
            }
            const fs::path folder = std::move(pending.back());
            pending.pop_back();
            ++busy;
            // The disk is read without the lock, or the workers would list one folder at a time.
            lock.unlock();
            Listing listing = listFolder(folder, realTop);
            lock.lock();
            for (const ListedEntry& entry : listing.entries) {
                if (entry.kind == EntryKind::Folder) {
                    pending.push_back(folder / entry.name);
                }
            }
            listings[folder] = std::move(listing);
            // Lowered under the same lock that queued the sub-folders, and after it; otherwise a
            // waiting worker could see no folders pending and none busy, and leave too early. All
            // are woken because several folders may have been added, or because the walk is over
            // and they must all return.
            --busy;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread is a worker too: 4 threads means three started
    // here.
    for (unsigned worker = 1; worker < threads; ++worker) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return listings;
}

// Chains one entry onto the digest, so order matters. A file name cannot hold a zero byte, which
// makes it a clear end to the name. The kind goes in as its number, so reordering `EntryKind`
// changes the digests of unchanged folders.
void mixListing(std::uint64_t& digest, const ListedEntry& entry) {
    std::string text = entry.name;
    text += '\0';
    text += std::to_string(static_cast<int>(entry.kind));
    if (entry.kind == EntryKind::File) {
        const FileFacts& facts = entry.facts;
        text += ' ' + std::to_string(facts.size) + ' ' + std::to_string(facts.modified) + ' ' +
                std::to_string(facts.changed) + ' ' + std::to_string(facts.device) + ' ' +
                std::to_string(facts.inode);
    }
    text += '\n';
    digest = textDigest(text, digest);
}

struct TreeBuilder {
    const std::map<fs::path, Listing>& listings;
    SourceTree tree;

    // Fills in the folder already stored at `folderIndex`, then recurses. Folders are addressed by
    // index because the recursion appends to `tree.folders`, and a reference held across that
    // might not survive.
    void build(size_t folderIndex, const fs::path& folder, const std::string& relative) {
        const auto found = listings.find(folder);
        if (found == listings.end() || !found->second.readable) {
            tree.skipped.push_back({relative.empty() ? "." : relative, "the folder cannot be read"});
            return;
        }
        std::vector<std::pair<fs::path, std::string>> subfolders;
        // Pictures and sub-folders claim names separately, afresh in each folder; the sub-folders
        // start with the site's own names taken.
        std::set<std::string> reserved(reservedSiteNames().begin(), reservedSiteNames().end());
        UniqueNames pictureNames;
        UniqueNames folderNames(reserved);
        std::uint64_t listing = textDigest({});
        for (const ListedEntry& entry : found->second.entries) {
            const std::string& name = entry.name;
            const std::string source = relative.empty() ? name : relative + "/" + name;
            if (name[0] == '.') {
                continue;
            }
            // Mixed in before the checks below, so an entry that ends up skipped still changes the
            // digest, while a hidden one does not.
            mixListing(listing, entry);
            if (!isAcceptableSourceName(name)) {
                tree.skipped.push_back({source, "its name is not one a site can use"});
                continue;
            }
            // Each `continue` moves on to the next entry; a File alone leaves the switch and goes
            // on to become a picture.
            switch (entry.kind) {
                case EntryKind::LinkOutside:
                    tree.skipped.push_back({source, "a symbolic link that leads out of the source folder"});
                    continue;
                case EntryKind::LinkToFolder:
                    tree.skipped.push_back({source, "a symbolic link to a folder"});
                    continue;
                case EntryKind::Folder:
                    subfolders.emplace_back(folder / name, source);
                    continue;
                case EntryKind::Unreadable:
                    tree.skipped.push_back({source, "cannot be read"});
                    continue;
                case EntryKind::Other:
                    tree.skipped.push_back({source, "not a regular file"});
                    continue;
                case EntryKind::File:
                    break;
            }
            if (!hasPictureExtension(name)) {
                tree.skipped.push_back({source, "not a picture (only .jpg, .jpeg and .png are published)"});
                continue;
            }
            const std::string stem = fs::path(name).stem().string();
            SourcePicture picture;
            picture.file = folder / name;
            picture.source = source;
            // The extension is gone by now, so "beach.jpg" and "beach.png" both claim "beach", in
            // that order.
            picture.id = pictureNames.claim(stem);
            picture.caption = captionFromStem(stem);
            picture.facts = entry.facts;
            tree.folders[folderIndex].pictures.push_back(std::move(picture));
        }
        tree.folders[folderIndex].listing = listing;

        // Depth first, so a parent's index is always below its children's: a root holding "a"
        // (with "a/x" in it) and "b" gives root 0, "a" 1, "a/x" 2, "b" 3.
        for (const auto& [path, source] : subfolders) {
            SourceFolder child;
            child.title = validUtf8(path.filename().string());
            child.siteFolder = joinName(tree.folders[folderIndex].siteFolder, folderNames.claim(child.title));
            child.source = source;
            const size_t childIndex = tree.folders.size();
            // The child must be stored before `build` runs on it, since that call writes to it by
            // index.
            tree.folders.push_back(std::move(child));
            tree.folders[folderIndex].children.push_back(childIndex);
            build(childIndex, path, source);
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

// Follows links, and leaves `facts` untouched when it returns false, as it does for a folder.
bool readFileFacts(const fs::path& path, FileFacts& facts) {
    struct stat information {};
    if (::stat(path.c_str(), &information) != 0 || !S_ISREG(information.st_mode)) {
        return false;
    }
    facts = factsFromStat(information);
    return true;
}

SourceTree walkSourceTree(const fs::path& top, const std::string& title, unsigned threads) {
    std::error_code error;
    const fs::path realTop = fs::weakly_canonical(top, error);
    SourceFolder root;
    // A path that ends in a slash has an empty last component, so the name comes from its parent
    // path.
    const fs::path named = realTop.filename().empty() ? realTop.parent_path() : realTop;
    root.title = validUtf8(title.empty() ? named.filename().string() : title);
    // `error` is tested first because `is_directory` overwrites it. Even on failure the tree keeps
    // its root at index 0, with a skipped entry naming the path as it was given.
    if (error || !fs::is_directory(realTop, error)) {
        SourceTree tree;
        tree.folders.push_back(std::move(root));
        tree.skipped.push_back({top.string(), "not a readable folder"});
        return tree;
    }
    const std::map<fs::path, Listing> listings = listTree(realTop, std::max(1u, threads));
    TreeBuilder builder{listings, {}};
    builder.tree.folders.push_back(std::move(root));
    builder.build(0, realTop, "");
    // A member is not moved out by a plain return; without the move the whole tree would be
    // copied.
    return std::move(builder.tree);
}

}  // namespace velnorzui::publish
