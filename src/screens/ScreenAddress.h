#pragma once

#include <optional>
#include <string>

#include "engine/math/Rect.h"

namespace velnorzui {

// What a person writes to name a screen, on the command line, in the side panel's address field
// or through the desktop entry: a screen document (a path in the data folder, its resource name
// "data/<path>", the path of a file anywhere the user can read, or a file:// URL of one) or an
// http(s) URL, either followed by "#view=x,y,w,h" for the place to show. A document outside the
// program's data folder has the folder it sits in as its data folder (see DataPaths.h). Reading
// one checks the file system but starts no transfer.
struct ScreenAddress {
    enum class Kind { DataFile, Url };
    Kind kind = Kind::DataFile;
    // For a data file its location ("data/<path>" or an absolute path, as `loadScreenFromFile`
    // takes it); for a URL the URL as given, without the view fragment.
    std::string location;
    std::optional<engine::Rect> view;
};

struct ScreenAddressReading {
    std::optional<ScreenAddress> address;
    // Why the text names no screen to open (a few words for a message), when `address` is empty.
    std::string problem;
};

// A path is taken relative to the current folder when a file is there, otherwise relative to the
// data folder ("~/" is the home folder); either way the file must be a readable screen document.
ScreenAddressReading readScreenAddress(const std::string& text);

// The location of the file at a path of the file system (relative to the current folder, or
// absolute): "data/<path>" when it lies in the program's data folder, otherwise its path in the
// data folder it sits in (see DataPaths.h; an absolute path whose "/./" marks a folder that holds
// the file keeps that folder). `location` and `problem` are both empty when no file is there.
struct DocumentFile {
    std::string location;
    // Why the path names no document (a folder, say), when `location` is empty.
    std::string problem;
};
DocumentFile locateDocumentFile(const std::string& path);

// An address as the window shows it: without the user name and password of a URL
// ("http://me:pw@host/x" gives "http://host/x"), control characters as '?'.
std::string shownAddress(const std::string& text);

}  // namespace velnorzui
