#include "screens/ScreenLoader.h"

#include "navigation/Navigate2D.h"
#include "screens/DataFolder.h"
#include "screens/ScreenBuilder.h"

namespace velnorzui {

Navigate2D* loadScreenFromFile(const std::string& path) {
    // Opened and judged here, not only when the link to it was read: the file may have been
    // replaced since. The text ends at its first NUL byte, which `c_str` provides at the latest.
    const DataFile file = readDataFile(path);
    Navigate2D* scene = buildFileScreen(file.contents.c_str(), path);
    scene->screenPath = path;
    return scene;
}

}  // namespace velnorzui
