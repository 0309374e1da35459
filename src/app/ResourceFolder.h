#pragma once

#include <string>

namespace velnorzui {

// The files the program cannot start without: the pointer and the label font, under the engine's
// resource root. A program run from a broken or moved install finds out here, before a window
// opens, and says so instead of showing an empty window.
inline constexpr const char* kRequiredResources[] = {"cursor.png", "fonts/Marker Felt.ttf"};

// Why the resource folder at `root` cannot serve the program (one line for a person), or empty
// when every required file is there.
std::string resourceFolderProblem(const std::string& root);

}  // namespace velnorzui
