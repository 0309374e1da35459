#pragma once

#include <string>

namespace velnorzui {

// The files the program cannot start without: the pointer, the label font and the home screen's
// pictures, under the engine's resource root. A program run from a broken or moved install finds
// out here, before a window opens, and says so instead of showing an empty window.
inline constexpr const char* kRequiredResources[] = {"cursor.png", "fonts/Marker Felt.ttf",
                                                     "data/images/logo.png"};

// Why the resource folder at `root` cannot serve the program (one line for a person), or empty
// when every required file is there.
std::string resourceFolderProblem(const std::string& root);

}  // namespace velnorzui
