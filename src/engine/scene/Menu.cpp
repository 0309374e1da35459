/*
 * Turns single touches into item activations: a touch that begins on an item highlights it, and
 * lifting over that same item activates it. The listener's callbacks share _touchedItem, which is
 * set when a touch is taken and cleared when it ends or is cancelled; itemAt does their hit
 * testing.
 */
#include "engine/scene/Menu.h"

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/MenuItemImage.h"

namespace engine {

Menu* Menu::createWithItems(const std::vector<MenuItemImage*>& items) {
    auto* menu = new Menu();
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    for (MenuItemImage* item : items) {
        if (item != nullptr) {
            menu->addChild(item);
        }
    }
    return menu;
}

bool Menu::init() {
    if (!Layer::init()) {
        return false;
    }
    const Size visible = Director::getInstance()->getVisibleSize();
    setPosition(visible.width / 2, visible.height / 2);

    _listener = EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(true);
    _listener->onTouchBegan = [this](Touch* touch, Event*) {
        _touchedItem = itemAt(touch);
        if (_touchedItem == nullptr) {
            // Declines the touch, so a press that misses the items is not swallowed.
            return false;
        }
        _touchedItem->setHighlighted(true);
        return true;
    };
    _listener->onTouchMoved = [this](Touch* touch, Event*) {
        if (_touchedItem != nullptr) {
            // Sliding off the item drops its highlight and sliding back restores it; another item
            // under the finger gets none.
            _touchedItem->setHighlighted(itemAt(touch) == _touchedItem);
        }
    };
    _listener->onTouchEnded = [this](Touch* touch, Event*) {
        MenuItemImage* item = _touchedItem;
        // Cleared before activate, so code run by that call finds no touch in progress here.
        _touchedItem = nullptr;
        if (item == nullptr) {
            return;
        }
        item->setHighlighted(false);
        if (itemAt(touch) == item) {
            item->activate();
        }
    };
    _listener->onTouchCancelled = [this](Touch*, Event*) {
        if (_touchedItem != nullptr) {
            _touchedItem->setHighlighted(false);
            _touchedItem = nullptr;
        }
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    return true;
}

Menu::~Menu() {
    // Without a director there is no dispatcher to unregister from; otherwise the listener must
    // go, as its callbacks capture this menu.
    if (Director* director = Director::peekInstance()) {
        director->getEventDispatcher()->removeEventListener(_listener);
    }
}

MenuItemImage* Menu::itemAt(Touch* touch) const {
    // In the menu's own space, which is also the space of its children's bounding boxes.
    const Vec2 point = convertToNodeSpace(touch->getLocation());
    const auto& items = getChildren();
    // Later items draw above earlier ones, so they are hit first.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto* item = dynamic_cast<MenuItemImage*>(*it);
        if (item != nullptr && item->isVisible() && item->getContentSize().width > 0.0f &&
            item->getBoundingBox().containsPoint(point)) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace engine
