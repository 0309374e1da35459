#pragma once

#include <string>
#include <vector>

#include "rapidjson/document.h"

namespace velnorzui {

// The pictures of a screen read from a file are known before its widgets are made, so that each
// widget finds its texture in the cache, with its size, and the screen is laid out when the
// builder returns it. A screen opened while the program runs waits for no picture: each texture
// has the size its file's header declares, its picture is decoded off the main thread and its
// pixels follow in bands within the frames' upload budget; nothing of it is drawn until it is
// complete (Texture2D::isArriving). The program's first screen, which no frame shows before it,
// has its pictures decoded together in parallel and waits for them, so that its first frame is
// whole.
// Main thread only.

// The locations ("data/..." in the program's own data folder) of the pictures the document's jump
// and image widgets name, resolved in the data folder `folder` (see DataPaths.h) as their
// factories resolve them (paths the data folder refuses are left out), in document order, each once.
std::vector<std::string> localImageNames(const rapidjson::Value& document,
                                         const std::string& folder = std::string());

// Caches a texture for every picture `localImageNames` lists that exists and is not cached yet,
// under its full path, the key `Sprite::create` looks up: one on its way while a scene runs, a
// decoded one before the first. A picture that does not decode is left for its widget to miss as
// before (while a scene runs, one whose header reads but whose pixels do not decode keeps a
// texture that is never drawn).
void preloadLocalImages(const rapidjson::Value& document, const std::string& folder = std::string());

}  // namespace velnorzui
