#pragma once

#include "engine/base/Ref.h"
#include "engine/math/Vec2.h"

namespace engine {

// One finger (or the left mouse button, id 0) in window points, origin bottom-left.
class Touch : public Ref {
  public:
    Touch() = default;

    void setTouchInfo(int id, const Vec2& location);
    int getID() const { return _id; }
    Vec2 getLocation() const { return _location; }

  private:
    int _id = 0;
    Vec2 _location;
};

}  // namespace engine
