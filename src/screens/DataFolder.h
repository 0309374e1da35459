#pragma once

#include <cstddef>
#include <string>

namespace velnorzui {

// Opening files of a data folder (the program's own, "data/" under the resource root, or the folder
// of a document opened from elsewhere; see DataPaths.h) for what a document names: screen
// documents, and probing pictures for the document checker. The data-folder rule is checked on the
// file that was actually opened, relative to the folder's own descriptor, so a file swapped for a
// link after a screen was built is judged again when it is read.

enum class DataFileStatus {
    Read,
    Refused,    // not a file location, or it leads (through a link) out of its data folder
    Missing,    // no such file
    NotAFile,   // a folder, device or pipe
    TooLarge,   // over the size cap; nothing was read
    Unreadable  // the open or the read failed
};

// A few words for a message: "outside the data folder", "missing", ...
const char* describeStatus(DataFileStatus status);

// Screen documents and pictures read from files: the same cap as for HTTP bodies.
inline constexpr std::size_t kMaxDataFileSize = std::size_t{64} * 1024 * 1024;

struct DataFile {
    DataFileStatus status = DataFileStatus::Unreadable;
    // The whole file when `status` is Read (for `peekDataFile`, its first bytes).
    std::string contents;
};

// How links inside the folder are taken. `StayInside` follows them and refuses the file when its
// real place is outside the folder; `NoLinks` opens one component at a time and refuses every link
// (used where the real place of an open file cannot be learnt).
enum class LinkRule { StayInside, NoLinks };

// Reads `resourceName` (a location such as "data/<path>" or "/home/me/site/./screens/a.json", as a
// screen's path or a resolved picture path is written) whole, refusing files over `maxBytes`
// before reading them.
DataFile readDataFile(const std::string& resourceName, std::size_t maxBytes = kMaxDataFileSize,
                      LinkRule rule = LinkRule::StayInside);

// Opens `resourceName` as `readDataFile` would and reads at most its first `headBytes`; a file
// over the cap is TooLarge.
DataFile peekDataFile(const std::string& resourceName, std::size_t headBytes,
                      std::size_t maxBytes = kMaxDataFileSize);

}  // namespace velnorzui
