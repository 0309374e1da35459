#pragma once

#include <optional>
#include <string>

#include "engine/math/Rect.h"

namespace velnorzui {

// What a person writes to name a screen, on the command line or in the side panel's address
// field: a screen document in the data folder (a path in it, a path to a file inside it, or its
// resource name "data/<path>") or an http(s) URL, either followed by "#view=x,y,w,h" for the place
// to show. Reading one checks the file system (the data folder of the engine's resource root) but
// starts no transfer.
struct ScreenAddress {
    enum class Kind { DataFile, Url };
    Kind kind = Kind::DataFile;
    // For a data file its resource name ("data/<path>", as `loadScreenFromFile` takes it); for a
    // URL the URL as given, without the view fragment.
    std::string location;
    std::optional<engine::Rect> view;
};

struct ScreenAddressReading {
    std::optional<ScreenAddress> address;
    // Why the text names no screen to open (a few words for a message), when `address` is empty.
    std::string problem;
};

// A path is taken relative to the current folder when a file is there (it must then lie inside
// the data folder), otherwise relative to the data folder; either way the file must be a readable
// screen document.
ScreenAddressReading readScreenAddress(const std::string& text);

// An address as the window shows it: without the user name and password of a URL
// ("http://me:pw@host/x" gives "http://host/x"), control characters as '?'.
std::string shownAddress(const std::string& text);

}  // namespace velnorzui
