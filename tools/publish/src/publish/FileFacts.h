#pragma once

#include <cstdint>

struct stat;

namespace velnorzui::publish {

// What the file system says about a file or a folder, all of which a rewrite of the file (or an
// entry added to or removed from the folder) changes: its size, its modification and change times
// (nanoseconds since the epoch) and which file it is. A file whose facts are as a run recorded them
// once they had settled (see SettledTimes) is the file that run saw.
struct FileFacts {
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileFacts& other) const {
        return size == other.size && modified == other.modified && changed == other.changed &&
               device == other.device && inode == other.inode;
    }
    bool operator!=(const FileFacts& other) const { return !(*this == other); }
};

// The facts of what `information` describes.
FileFacts factsFromStat(const struct stat& information);

}  // namespace velnorzui::publish
