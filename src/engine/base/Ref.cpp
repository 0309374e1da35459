/*
 * Counts references without synchronisation and deletes the object when the count reaches zero.
 */
#include "engine/base/Ref.h"

#include <cassert>

#include "engine/base/AutoreleasePool.h"

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    assert(_referenceCount > 0 && "retain of an object that is already destroyed");
    ++_referenceCount;
    if (_referenceCount == 2) {
        onSecondReferenceTaken();
    }
}

void Ref::release() {
    assert(_referenceCount > 0 && "release of an object that is already destroyed");
    --_referenceCount;
    if (_referenceCount == 0) {
        delete this;
    } else if (_referenceCount == 1) {
        // The hook comes last: no member is touched after it, so an override may give up the
        // remaining reference.
        onOneReferenceLeft();
    }
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

}  // namespace engine
