#pragma once

namespace engine {

// Base of every reference-counted engine object. An object starts with one reference owned by
// whoever created it; `autorelease` hands that reference to the current autorelease pool, which
// gives it up when the pool is drained at the end of the frame. Containers (a parent node, the
// director's scene stack, an action manager) retain what they hold.
class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    // Deletes the object when the last reference goes.
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

  protected:
    Ref() = default;
    // A reference was given up and exactly one is left, or a second was taken: an owner that keeps
    // objects for reuse (the texture cache) learns so whether anyone else holds them, without
    // looking at each of them every frame.
    virtual void onOneReferenceLeft() {}
    virtual void onSecondReferenceTaken() {}

  private:
    unsigned int _referenceCount = 1;
};

// Retains the new value before releasing the old, so assigning an object to itself is safe.
template <typename T>
void setRetained(T*& slot, T* value) {
    if (value != nullptr) {
        value->retain();
    }
    if (slot != nullptr) {
        slot->release();
    }
    slot = value;
}

}  // namespace engine
