#pragma once

#include <cmath>
#include <functional>

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"

namespace testsupport {

// Wheel steps (in when `in`) about `at`, each followed by frames until `done` or until the running
// screen's view comes to rest; true once `done`, false after `steps` steps without it.
inline bool wheelUntil(InputInjector& input, const engine::Vec2& at, bool in,
                       const std::function<bool()>& done, int steps = 60) {
    engine::Director* director = engine::Director::getInstance();
    for (int step = 0; step < steps; ++step) {
        auto* scene = dynamic_cast<velnorzui::Navigate2D*>(director->getRunningScene());
        input.wheel(in ? -1.0f : 1.0f, at);
        for (int frame = 0; frame < 40; ++frame) {
            director->mainLoop(kFrameSeconds);
            if (done()) {
                return true;
            }
            if (scene != nullptr && std::fabs(scene->targetScale - scene->contentLayer->getScale()) < 1e-4f) {
                break;
            }
        }
    }
    return false;
}

}  // namespace testsupport
