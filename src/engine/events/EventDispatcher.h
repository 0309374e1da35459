#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace engine {

class Event;
class EventListener;
class EventKeyboard;
class EventMouse;
class EventTouch;
class Node;

// Delivers input to listeners. Listeners with scene-graph priority are ordered by their nodes'
// drawing order, latest drawn first; listeners of nodes that are not running hear nothing.
// A touch event goes first to the one-by-one touch listeners (each may claim and swallow
// touches), then the touches nobody swallowed go to the all-at-once listeners.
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

  private:
    void dispatchTouchEvent(EventTouch* event);
    void dispatchMouseEvent(EventMouse* event);
    // An EventKeyboard or an EventTextInput.
    void dispatchKeyboardEvent(Event* event);
    // Running, enabled listeners of the given type, latest-drawn node first.
    std::vector<EventListener*> orderedListeners(int type) const;

    // Drops the slots of removed listeners once they are many and no dispatch is walking them.
    void compactIfWorthIt();

    // In registration order; a removed listener leaves a null slot until the next compaction, so
    // that closing a screen of thousands of listeners costs a constant per listener.
    std::vector<EventListener*> _listeners;
    std::size_t _removedSlots = 0;
    // Registered listeners per node, so that nodes without any (most of them) are passed at once.
    std::unordered_map<const Node*, std::size_t> _listenerCountByNode;
    int _dispatching = 0;
    // The registered keyboard listeners (a few among thousands of touch listeners), so that a key
    // press walks only them.
    std::vector<EventListener*> _keyboardListeners;
    // The listeners that hear the key being dispatched, kept between keys so that a key press
    // allocates nothing; a key dispatched from within a keyboard callback uses a list of its own.
    std::vector<EventListener*> _keyboardDelivery;
    bool _dispatchingKey = false;
};

}  // namespace engine
