#pragma once

#include <vector>

#include "engine/scene/Scene.h"

namespace engine {

class EventListenerTouchOneByOne;
class MenuItemImage;
class Touch;

// Holds buttons and hands them the touches that begin on them. Such a touch is swallowed, so
// nothing below a button (a canvas, say) sees it; the item's pressed image shows while the touch
// is over it, and its callback runs when the touch ends over it. Positioned at the window's
// centre until moved; its position is its lower-left corner.
class Menu : public Layer {
  public:
    static Menu* createWithItems(const std::vector<MenuItemImage*>& items);
    ~Menu() override;

    bool init() override;

  private:
    Menu() = default;
    MenuItemImage* itemAt(Touch* touch) const;

    EventListenerTouchOneByOne* _listener = nullptr;
    MenuItemImage* _touchedItem = nullptr;
};

}  // namespace engine
