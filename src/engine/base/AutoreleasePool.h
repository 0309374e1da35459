#pragma once

#include <vector>

namespace engine {

class Ref;

// Holds the references handed over by `Ref::autorelease` until the director drains the pool at
// the end of each frame. Objects that nobody retained by then are destroyed. The engine object
// owns the pool; `getInstance` is the current engine's.
class AutoreleasePool {
  public:
    static AutoreleasePool* getInstance();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every object added so far, including those added while draining.
    void clear();
    bool contains(const Ref* object) const;
    std::size_t size() const { return _objects.size(); }

  private:
    friend class Engine;
    AutoreleasePool() = default;
    std::vector<Ref*> _objects;
};

}  // namespace engine
