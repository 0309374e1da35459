#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Rect.h"

namespace velnorzui {

// The screen a person names on the command line (`velnorzui [SCREEN]`), opened on top of the
// showcase at start: a screen document (in the data folder or anywhere the user can read, by its
// path or a file:// URL) or an http(s) URL. Anything else is refused with a message for stderr,
// and the showcase opens alone as usual.

struct StartScreen {
    enum class Kind { DataFile, Url };
    StartScreen() = default;
    StartScreen(Kind screenKind, std::string screenLocation,
                std::optional<engine::Rect> screenView = std::nullopt)
        : kind(screenKind), location(std::move(screenLocation)), view(screenView) {}

    Kind kind = Kind::DataFile;
    // For a data file its location ("data/<path>" or an absolute path, as `loadScreenFromFile`
    // takes it); for a URL the URL as given.
    std::string location;
    // The place to show, from a link's "#view=x,y,w,h"; the document's own view when empty.
    std::optional<engine::Rect> view;
};

// What the command line asks for. `problem` is a message for stderr when an argument was refused
// (then `screen` is empty); `showUsage` is set by --help, which opens nothing.
struct CommandLine {
    std::optional<StartScreen> screen;
    std::string problem;
    bool showUsage = false;
};

// The arguments after the program's name. A path is taken relative to the current folder when a
// file is there, otherwise relative to the data folder; either way the file must be a readable
// screen document. Reads the file system (the data folder
// of the engine's resource root) but starts no transfer.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// The screen for one argument, or the reason it is refused (in `problem`).
CommandLine readStartScreenArgument(const std::string& argument);

inline constexpr const char* kUsage =
    "usage: velnorzui [SCREEN]\n"
    "  SCREEN  a screen document (a path in the data folder, or the path or file:// URL of one\n"
    "          anywhere, whose own folder holds its pictures and screens) or an http:// or\n"
    "          https:// URL of a screen document, opened on top of the home screen;\n"
    "          a trailing #view=x,y,w,h opens it showing that canvas rectangle\n";

// Opens `screen` on top of the running scene: a data file at once, a URL when its document has
// arrived. A URL whose fetch fails or whose document does not read is reported on stderr and opens
// nothing. Call once the director runs the first scene.
void openStartScreen(const StartScreen& screen);

}  // namespace velnorzui
