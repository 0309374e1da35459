/*
 * Overwrites a touch's id and location together, in place.
 */
#include "engine/events/Touch.h"

namespace engine {

void Touch::setTouchInfo(int id, const Vec2& location) {
    _id = id;
    _location = location;
}

}  // namespace engine
