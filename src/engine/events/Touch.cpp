#include "engine/events/Touch.h"

namespace engine {

void Touch::setTouchInfo(int id, const Vec2& location) {
    _id = id;
    _previousLocation = _started ? _location : location;
    _location = location;
    if (!_started) {
        _startLocation = location;
        _started = true;
    }
}

}  // namespace engine
