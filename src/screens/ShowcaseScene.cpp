/*
 * Makes a bare scene with a white background, or null when none can be created.
 */
#include "screens/ShowcaseScene.h"

namespace velnorzui {

Navigate2D* createShowcaseScene() {
    Navigate2D* scene = Navigate2D::create();
    if (scene == nullptr) {
        return nullptr;
    }
    scene->backgroundColor = engine::Color3B::WHITE;
    return scene;
}

}  // namespace velnorzui
