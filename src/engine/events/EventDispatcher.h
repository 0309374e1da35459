#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class Event;
class EventListener;
class EventKeyboard;
class EventMouse;
class EventTouch;
class EventListenerTouchOneByOne;
class Node;
class Touch;

// Delivers input to listeners. Listeners with scene-graph priority are ordered by their nodes'
// drawing order, latest drawn first; listeners of nodes that are not running hear nothing.
// A touch event goes first to the one-by-one touch listeners (each may claim and swallow
// touches), then the touches nobody swallowed go to the all-at-once listeners.
//
// A canvas may hold tens of thousands of tappable widgets, each with a touch listener, while a
// drag or the mouse sends an event every frame: a touch that moves or ends is offered only to the
// listeners that claimed touches, a mouse event only to the mouse listeners, and the drawing order
// of a type's listeners is worked out again only when listeners or the scene graph changed.
class EventDispatcher {
  public:
    EventDispatcher() = default;
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void removeAllEventListeners();
    std::size_t listenerCount() const { return _listeners.size() - _removedSlots; }

    void dispatchEvent(Event* event);

    // The node entered the running scene: if it has listeners, their drawing order is worked out
    // again at the next event. Nodes without listeners (most of them) change nothing.
    void noteNodeEntered(const Node* node);
    // Siblings were reordered: every drawing order is worked out again at the next event.
    void noteDrawingOrderChanged() { ++_orderChanges; }

  private:
    void dispatchTouchEvent(EventTouch* event);
    void dispatchMouseEvent(EventMouse* event);
    // An EventKeyboard or an EventTextInput.
    void dispatchKeyboardEvent(Event* event);
    // Running, enabled listeners of the given type, latest-drawn node first, each retained.
    std::vector<EventListener*> orderedListeners(int type);
    // Like `orderedListeners`, for the one-by-one touch listeners that claim touches now.
    std::vector<EventListener*> orderedClaimingListeners() const;
    void noteClaim(EventListenerTouchOneByOne* listener);
    void dropClaim(EventListenerTouchOneByOne* listener, Touch* touch);

    // Drops the slots of removed listeners once they are many and no dispatch is walking them.
    void compactIfWorthIt();

    // In registration order; a removed listener leaves a null slot until the next compaction, so
    // that closing a screen of thousands of listeners costs a constant per listener.
    std::vector<EventListener*> _listeners;
    std::size_t _removedSlots = 0;
    // The registered listeners of each node that has any, so that removing a node's listeners
    // costs what it has, whatever the number of listeners of the others.
    std::unordered_map<const Node*, std::vector<EventListener*>> _listenersByNode;
    int _dispatching = 0;
    bool _ending = false;
    // The registered keyboard listeners (a few among thousands of touch listeners), so that a key
    // press walks only them.
    std::vector<EventListener*> _keyboardListeners;
    // The listeners that hear the key being dispatched, kept between keys so that a key press
    // allocates nothing; a key dispatched from within a keyboard callback uses a list of its own.
    std::vector<EventListener*> _keyboardDelivery;
    bool _dispatchingKey = false;

    // The drawing order of the listeners of a type whose nodes were running when it was worked
    // out. Adding a node never changes the order of the others, nor does removing one: only a
    // reordering, a listener registered or removed, or a listening node entering makes it stale
    // (`_orderChanges`). It may hold listeners that do not hear now; dispatch asks each.
    struct DrawingOrder {
        std::vector<EventListener*> listeners;
        std::uint64_t orderChanges = 0;
        bool known = false;
    };
    static constexpr std::size_t kListenerTypes = 4;
    std::array<DrawingOrder, kListenerTypes> _drawingOrders;
    std::uint64_t _orderChanges = 0;
    // One-by-one touch listeners that hold claimed touches, in no particular order.
    std::vector<EventListenerTouchOneByOne*> _claimingListeners;
};

}  // namespace engine
