#pragma once

#include "engine/scene/Node.h"

namespace engine {

// The root of a node tree that the director runs. Its content size is the visible size.
class Scene : public Node {
  public:
    static Scene* create();
    bool init() override;
    Scene* getScene() const override { return const_cast<Scene*>(this); }
    // The window's visible size changed from `previous` to the director's current one. The scene
    // takes the new size as its content size; a subclass lays out what depends on the size.
    virtual void onVisibleSizeChanged(const Size& previous);

  protected:
    Scene();
};

// A full-window node (content size = the visible size) whose position is its lower-left corner.
class Layer : public Node {
  public:
    static Layer* create();
    bool init() override;

  protected:
    Layer();
};

}  // namespace engine
