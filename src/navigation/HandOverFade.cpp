/*
 * Moves an opacity linearly between 0 and 1, at rest once it reaches either end.
 */
#include "navigation/HandOverFade.h"

#include <algorithm>

namespace velnorzui {

void HandOverFade::fadeInFrom(float opacity) {
    _opacity = std::clamp(opacity, 0.0f, 1.0f);
    _direction = _opacity < 1.0f ? Direction::In : Direction::None;
    _startShown = false;
}

void HandOverFade::fadeOut() {
    _direction = _opacity > 0.0f ? Direction::Out : Direction::None;
    _startShown = false;
}

void HandOverFade::showAtOnce() {
    _opacity = 1.0f;
    _direction = Direction::None;
}

bool HandOverFade::advance(float deltaSeconds) {
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (_direction == Direction::None || !(deltaSeconds > 0.0f)) {
        return false;
    }
    if (!_startShown) {
        _startShown = true;
        return true;
    }
    // Steps of 0.05 s change the opacity by 0.2: fading in from 0.4 shows 0.4, 0.6, 0.8, 1.
    const float step = deltaSeconds / kSeconds;
    _opacity = std::clamp(_direction == Direction::In ? _opacity + step : _opacity - step, 0.0f, 1.0f);
    if (_opacity <= 0.0f || _opacity >= 1.0f) {
        _direction = Direction::None;
    }
    // True even for the step that ends the fade, so its final opacity gets drawn.
    return true;
}

}  // namespace velnorzui
