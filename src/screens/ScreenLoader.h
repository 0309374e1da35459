#pragma once

#include <string>

namespace velnorzui {

class Navigate2D;

// Opens the screen document at `path` (a file location such as "data/root_screen.json", in the
// program's own data folder, or the path of a document elsewhere; see DataPaths.h) and builds its
// scene, with `screenPath` set to `path` and the document's paths leading into its data folder.
// A missing or unreadable file, one over 64 MB, and one outside its data folder (by its name or
// through a link) give the empty screen. Never null; the scene is autoreleased.
Navigate2D* loadScreenFromFile(const std::string& path);

}  // namespace velnorzui
