#include "engine/base/AutoreleasePool.h"

#include <algorithm>

#include "engine/base/Engine.h"
#include "engine/base/Ref.h"

namespace engine {

AutoreleasePool* AutoreleasePool::getInstance() {
    return &Engine::get().autoreleasePool();
}

void AutoreleasePool::addObject(Ref* object) {
    _objects.push_back(object);
}

void AutoreleasePool::clear() {
    // A destructor may autorelease further objects; those are drained in the same call.
    while (!_objects.empty()) {
        std::vector<Ref*> draining;
        draining.swap(_objects);
        for (Ref* object : draining) {
            object->release();
        }
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

}  // namespace engine
