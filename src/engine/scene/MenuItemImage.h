#pragma once

#include <functional>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class Sprite;

// A button of a `Menu`: its normal image, and its pressed image while a touch that began on it is
// down and over it. Anchored at its centre; its size is the normal image's. An image that cannot be
// loaded leaves the item without it (a missing normal image gives an item that cannot be hit).
class MenuItemImage : public Node {
  public:
    using Callback = std::function<void(Node* sender)>;

    static MenuItemImage* create(const std::string& normalImage, const std::string& pressedImage,
                                 Callback callback);

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }
    // Runs the callback with this item as the sender.
    void activate();

  protected:
    MenuItemImage() = default;

  private:
    Sprite* _normal = nullptr;
    Sprite* _pressed = nullptr;
    Callback _callback;
    bool _highlighted = false;
};

}  // namespace engine
