#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "publish/FileFacts.h"

namespace velnorzui::publish {

// The output folder of a run, and the only way the publisher writes, moves or removes files.
//
// Every path it takes is relative to the folder and made of plain components (no "..", no ".", no
// empty part, no backslash); anything else is refused. Paths are walked one component at a time
// from the folder's own descriptor without following symbolic links, so a link placed inside the
// output folder (to /etc, say) is refused rather than written through. Files are written to a
// temporary name beside their place and renamed over it, so a reader (a web server serving the
// site while it is republished) sees the old file or the new one, never half of one.
//
// Safe for use from several threads at once.
class OutputFolder {
  public:
    enum class WriteResult { Written, Unchanged, Failed };

    // Opens (creating it and its parents first when missing) the folder at `path`; check isOpen.
    explicit OutputFolder(const std::string& path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    bool isOpen() const { return _fd >= 0; }
    const std::string& path() const { return _path; }

    // Replaces the file's contents; the folders on the way are created.
    bool write(const std::string& relative, std::string_view bytes);
    // Writes only when the file is missing or holds something else.
    WriteResult writeIfChanged(const std::string& relative, std::string_view bytes);
    // The file's contents, when it is a regular file reached without links.
    std::optional<std::string> read(const std::string& relative) const;
    bool isFile(const std::string& relative) const;
    // The facts of the file or folder at `relative` ("" is the output folder itself), reached
    // without links.
    std::optional<FileFacts> factsOf(const std::string& relative) const;
    // The file's contents up to its first newline (left out), read no further than needed.
    std::optional<std::string> readFirstLine(const std::string& relative) const;
    // An open descriptor of the file (read only) when it is a regular file reached without
    // links, else -1; the caller closes it. For serving a file without reading it whole.
    int openFile(const std::string& relative) const;
    // Removes the file and then each folder on its way that this leaves empty.
    bool remove(const std::string& relative);
    // Moves `from` to `to` (both inside the folder), replacing what is there.
    bool move(const std::string& from, const std::string& to);
    // Removes a folder and everything in it (links inside are removed, never followed).
    bool removeTree(const std::string& relative);
    // Creates the folder (and those on its way); true when it is there afterwards.
    bool makeFolders(const std::string& relative);

    // Whether `relative` has the plain form described above.
    static bool isPlainPath(const std::string& relative);

  private:
    // The descriptor of the folder that holds `relative`'s last component, walked without links
    // (created on the way when `create`); -1 when refused or missing. The caller closes it.
    int openParent(const std::string& relative, bool create, std::string& leaf) const;

    std::string _path;
    int _fd = -1;
};

}  // namespace velnorzui::publish
