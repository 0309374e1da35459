#pragma once

#include <functional>

#include "engine/scene/Node.h"
#include "net/LifetimeToken.h"

namespace velnorzui {

class Navigate2D;

// Base of every widget on a screen's canvas: a node with content size (0, 0) and anchor (0, 0), so
// its position is its origin on the canvas and its scale and rotation pivot about it. The content
// layer of the owning scene owns the widget; `_ownerScene` is a plain back pointer, set once by the
// attach sequence (owner scene, `addWidget`, `onAttached`, add to the content layer) and never
// cleared. Before that the widget has no scene and receives no notifications.
class ZUINode : public engine::Node {
  public:
    // The scene's view changed; `zoom` is the content layer's scale. Called on every view change,
    // pans included and possibly with an unchanged zoom in every frame, so it must stay cheap.
    virtual void onViewChanged(float zoom);
    // The widget has just been attached: `_ownerScene` is set and it is in the scene's widget list,
    // but not yet a child of the content layer.
    virtual void onAttached();

    // Tells pending downloads whether this widget still exists.
    LifetimeToken::Watch lifetime() const { return _lifetime.watch(); }

    // When set, the scene calls this instead of `onViewChanged`.
    std::function<void(float)> _viewChangedCallback;
    Navigate2D* _ownerScene = nullptr;

  protected:
    ZUINode() = default;

  private:
    LifetimeToken _lifetime;
};

// The attach sequence for a widget built in code or by a factory.
void attachWidget(ZUINode* widget, Navigate2D* scene);

}  // namespace velnorzui
