#pragma once

#include <string>
#include <vector>

#include "rapidjson/document.h"

namespace velnorzui {

// The pictures of a screen read from a file are decoded together, in parallel off the main
// thread, before its widgets are made; the widgets then find their textures in the cache, and
// the screen is laid out when the builder returns it, as when each picture was loaded in turn.
// Large pictures reach their textures over the next frames, within the frames' upload budget
// (TextureCache::addImageInBands), so opening the screen holds up no frame for them.
// Main thread only.

// The locations ("data/..." in the program's own data folder) of the pictures the document's jump
// and image widgets name, resolved in the data folder `folder` (see DataPaths.h) as their
// factories resolve them (paths the data folder refuses are left out), in document order, each once.
std::vector<std::string> localImageNames(const rapidjson::Value& document,
                                         const std::string& folder = std::string());

// Decodes every picture `localImageNames` lists that exists and is not cached yet, and puts it in
// the director's texture cache under its full path, the key `Sprite::create` looks up. Returns when
// all are decoded and cached (the large ones still uploading); a picture that does not decode is
// left for its widget to miss as before.
void preloadLocalImages(const rapidjson::Value& document, const std::string& folder = std::string());

}  // namespace velnorzui
