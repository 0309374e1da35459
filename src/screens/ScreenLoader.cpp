#include "screens/ScreenLoader.h"

#include "engine/platform/FileUtils.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"

namespace velnorzui {

Navigate2D* loadScreenFromFile(const std::string& path) {
    // The text ends at its first NUL byte, which `c_str` provides at the latest.
    const std::string text = engine::FileUtils::getInstance()->getStringFromFile(path);
    Navigate2D* scene = buildScreen(text.c_str(), false);
    scene->screenPath = path;
    return scene;
}

}  // namespace velnorzui
