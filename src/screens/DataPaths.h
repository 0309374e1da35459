#pragma once

#include <optional>
#include <string>

namespace velnorzui {

// Paths written in a screen document read from a file name files of its data folder: the
// program's own ("data/" under the resource root), or, for a document opened from anywhere else on
// disk, the folder that document sits in. Such a document cannot be trusted to stay inside it, so
// every path goes through here before it is opened.
//
// A file screen's location (its `screenPath`, what `loadScreenFromFile` takes) names both the file
// and the data folder its paths resolve in:
//   "data/<path>"        <path> in the program's own data folder;
//   "<folder>/<file>"    an absolute path: a document of <folder>, which is its data folder;
//   "<folder>/./<path>"  an absolute path whose first "/./" ends the data folder: a screen opened
//                        from a document of <folder> that lies in a sub-folder of it keeps <folder>.
// <folder> is written as the file system's real, absolute name of the folder (no ".", ".." or
// links), which is what the command line and the address field make of a path.

// A location taken apart.
struct DataLocation {
    // The data folder: empty for the program's own, otherwise an absolute path.
    std::string folder;
    // The path inside it, of the form `hasDataFolderForm` accepts.
    std::string path;
};

// The parts of a location, or nothing when it is none of the three forms above (or its folder is
// not written plainly, or its path climbs out of the folder by its text).
std::optional<DataLocation> splitDataLocation(const std::string& location);

// The location of `path` (of the form `hasDataFolderForm` accepts) in `folder` (empty for the
// program's own data folder), in the shortest of the forms above.
std::string joinDataLocation(const std::string& folder, const std::string& path);

// The data folder of a location, as `DataLocation::folder`; empty (the program's own) when the
// location is no file location at all.
std::string dataFolderOf(const std::string& location);

// Where a data folder is on disk: the resource root's "data" for the program's own (empty).
std::string dataFolderDirectory(const std::string& folder);

// The resource name "data/<path>" for a path from a document read from a file, or nothing when the
// path is refused: empty, absolute, containing a backslash or a NUL, naming the folder itself, with
// a ".." that climbs above the data folder at any point, or leading (through a symbolic link) to a
// file outside the data folder. A path whose file does not exist is not refused here; opening it
// fails as for any missing file. Ordinary relative paths, with sub-folders, come back as written
// behind "data/".
std::optional<std::string> dataFolderPath(const std::string& documentPath);
// The same in the data folder `folder` (empty for the program's own): the location of the path
// there (see `joinDataLocation`), or nothing when it is refused.
std::optional<std::string> dataFolderPath(const std::string& documentPath, const std::string& folder);

// The same verdict, asked of the file system now and remembered nowhere, so that it can be asked on
// any thread (a document read ahead on a worker) while the resource root stays as it is.
std::optional<std::string> dataFolderPathAfresh(const std::string& documentPath, const std::string& folder);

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

// The same test for a location (as a screen's path is written): one of the forms above whose file
// lies inside its data folder.
bool isInsideDataFolder(const std::string& location);

inline constexpr const char* kDataFolderPrefix = "data/";

}  // namespace velnorzui
