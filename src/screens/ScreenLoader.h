#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "screens/DataFolder.h"
#include "screens/KeptScreenFiles.h"
#include "screens/ScreenModel.h"

namespace velnorzui {

class Navigate2D;

// The door through which every screen comes: a file of the data folder here, read into its model
// and built; a URL through fetchScreen (RemoteScreens.h), whose documents come and are kept by
// ScreenDocuments and read there off the main thread; `openScreen` takes either. The command
// line's start screen, a jump's tap, refresh, back and forward, prefetches and the document
// checker all go through it, and say why a screen did not come in the words of LoadFailure.

// The model of the screen document at `path` (a file location such as "data/root_screen.json", in
// the program's own data folder, or the path of a document elsewhere; see DataPaths.h), its paths
// leading into its data folder, judged as `loadScreenFromFile` judges it; the model of an
// empty text when the file cannot be read, which `status` (when given) says. Read on the main
// thread. A quiet reading of a text read before from the same file is not read again: quiet models
// are kept by file (see KeptScreenFiles), and each is used only while the file still holds the
// same text.
std::shared_ptr<const ScreenModel> readScreenFile(const std::string& path,
                                                  ModelDetail detail = ModelDetail::Quiet,
                                                  DataFileStatus* status = nullptr);

// Opens the screen document at `path` and builds its scene from its model, with `screenPath` set
// to `path`. A missing or unreadable file, one over 64 MB, and one outside its data folder (by its
// name or through a link) give the empty screen. Never null; the scene is autoreleased.
Navigate2D* loadScreenFromFile(const std::string& path);

// Files whose quiet models are kept, and their texts' and models' bytes. For tests.
std::size_t keptScreenFiles();
std::size_t keptScreenFileBytes();

}  // namespace velnorzui
