/*
 * Measures how far the content layer's current position and scale are from the scene's target
 * ones, and holds that distance against a threshold to tell a fast sweep of the view from a slow
 * one.
 */
#include "net/ViewGlide.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"

namespace velnorzui {

namespace {

// About two and a quarter view widths a second: faster than anyone looks at what goes by.
constexpr float kFastGlide = 0.25f;

}  // namespace

float glideStillToGo(const Navigate2D& scene) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float shownScale = scene.contentLayer->getScale();
    const float targetScale = scene.targetScale;
    // The negated comparisons also catch a NaN, so the divisions below get positive divisors.
    if (!(shownScale > 0.0f) || !(targetScale > 0.0f) || !(visible.width > 0.0f)) {
        return 0.0f;
    }
    const engine::Vec2 windowCentre(visible.width * 0.5f, visible.height * 0.5f);
    const engine::Vec2 shownCentre = (windowCentre - scene.contentLayer->getPosition()) / shownScale;
    const engine::Vec2 targetCentre = (windowCentre - scene.targetPosition) / targetScale;
    const float shownWidth = visible.width / shownScale;
    // Dividing the larger scale by the smaller makes both directions count alike: 1 to 1.5 and 1.5
    // to 1 each give 0.5.
    const float zoom = std::max(shownScale, targetScale) / std::min(shownScale, targetScale) - 1.0f;
    const float toGo = shownCentre.distance(targetCentre) / shownWidth + zoom;
    return std::isfinite(toGo) ? toGo : 0.0f;
}

bool glidesFast(const Navigate2D& scene) {
    const engine::Director* director = engine::Director::getInstance();
    if (director->getRunningScene() != &scene) {
        return false;
    }
    return glideStillToGo(scene) > kFastGlide;
}

}  // namespace velnorzui
