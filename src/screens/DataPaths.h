#pragma once

#include <optional>
#include <string>

namespace velnorzui {

// Paths written in a screen document read from a file name files of the data folder ("data/" under
// the resource root). Such a document cannot be trusted to stay inside it, so every path goes
// through here before it is opened.

// The resource name "data/<path>" for a path from a document read from a file, or nothing when the
// path is refused: empty, absolute, containing a backslash or a NUL, naming the folder itself, with
// a ".." that climbs above the data folder at any point, or leading (through a symbolic link) to a
// file outside the data folder. A path whose file does not exist is not refused here; opening it
// fails as for any missing file. Ordinary relative paths, with sub-folders, come back as written
// behind "data/".
std::optional<std::string> dataFolderPath(const std::string& documentPath);

// The first half of that test, on the text alone: relative, no backslash or NUL, never climbing
// above the folder, naming something below it.
bool hasDataFolderForm(const std::string& documentPath);

// While one of these exists (on the main thread), `dataFolderPath` remembers its verdict for each
// document path, and the data folder's own location, instead of asking the file system again: a
// screen build names the same few pictures for thousands of widgets. Scopes nest; the memory goes
// with the outermost one, so files changed between two builds are judged afresh.
class DataFolderVerdictScope {
  public:
    DataFolderVerdictScope();
    ~DataFolderVerdictScope();
    DataFolderVerdictScope(const DataFolderVerdictScope&) = delete;
    DataFolderVerdictScope& operator=(const DataFolderVerdictScope&) = delete;
};

// The same test for a resource name that already begins with "data/" (as a screen's path does).
bool isInsideDataFolder(const std::string& resourceName);

inline constexpr const char* kDataFolderPrefix = "data/";

}  // namespace velnorzui
