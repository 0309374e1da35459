#pragma once

#include <string>

namespace velnorzui {

class Navigate2D;

// Opens the screen document at `path` (a resource name such as "data/root_screen.json", resolved
// against the resource root) and builds its scene, with `screenPath` set to `path`. A missing or
// unreadable file, one over 64 MB, and one outside the data folder (by its name or through a
// link) give the empty screen. Never null; the scene is autoreleased.
Navigate2D* loadScreenFromFile(const std::string& path);

}  // namespace velnorzui
