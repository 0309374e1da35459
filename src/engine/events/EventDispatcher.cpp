/*
 * Registers listeners under nodes and delivers each touch, mouse, key or text event to the
 * listeners that hear it, latest-drawn node first. Delivery works from a list made before the
 * first callback runs, with each listener retained, so callbacks may add or remove listeners
 * meanwhile; each listener is asked again right before its turn. A removal leaves a null slot, and
 * the slots are closed up only when no dispatch is under way. The sorted order of each listener
 * type is cached and counts as stale once `_orderChanges` has moved on. Touch claims are kept both
 * in the listener and in a list of claiming listeners, which must change together.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <cassert>

#include "engine/events/Event.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {

// Sibling order: local z-order first, then arrival. A node with z-order -1 and arrival 9 comes
// before one with z-order 0 and arrival 2.
bool drawsBefore(const Node* a, const Node* b) {
    if (a->getLocalZOrder() != b->getLocalZOrder()) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    }
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

// Where a node stands in drawing order: for each level from the root, the node's ancestor's index
// among its siblings and whether it draws after its parent (local z-order 0 or more).
struct DrawPath {
    struct Step {
        std::size_t index;
        bool afterParent;
    };
    std::vector<Step> steps;
};

// Climbs from the node to the root and then reverses the steps, so that paths compare from the
// root down. The root itself adds no step, so its path is empty.
DrawPath drawPathOf(const Node* node) {
    DrawPath path;
    for (const Node* current = node; current->getParent() != nullptr; current = current->getParent()) {
        const auto& siblings = current->getParent()->getChildren();
        auto it = std::lower_bound(siblings.begin(), siblings.end(), current, drawsBefore);
        // The binary search holds only while the siblings are sorted. After a z-order change that
        // has not been sorted in yet it can land on another node, and the linear search then finds
        // the actual position.
        if (it == siblings.end() || *it != current) {
            it = std::find(siblings.begin(), siblings.end(), current);
        }
        path.steps.push_back(
            {static_cast<std::size_t>(it - siblings.begin()), current->getLocalZOrder() >= 0});
    }
    std::reverse(path.steps.begin(), path.steps.end());
    return path;
}

// True when the node at `a` is drawn after the node at `b`.
bool drawnAfter(const DrawPath& a, const DrawPath& b) {
    // The first level where the paths differ decides, since a sibling's whole subtree is drawn
    // before the next sibling's. If one path is the start of the other, one node is the other's
    // ancestor, and the first step below the ancestor decides: for a at {2} and b at {2, 0} with a
    // negative z-order in the last step, b is drawn under a, so the result is true.
    const std::size_t common = std::min(a.steps.size(), b.steps.size());
    for (std::size_t level = 0; level < common; ++level) {
        if (a.steps[level].index != b.steps[level].index) {
            return a.steps[level].index > b.steps[level].index;
        }
    }
    if (a.steps.size() > b.steps.size()) {
        return a.steps[common].afterParent;  // a is a descendant of b
    }
    if (b.steps.size() > a.steps.size()) {
        return !b.steps[common].afterParent;  // b is a descendant of a
    }
    // Equal paths mean the same node. Neither is after the other, as a sort comparison requires.
    return false;
}

// The caller passes `registered` in because only the dispatcher is a friend of the listener and
// can read that field.
bool hears(const EventListener* listener, bool registered) {
    const Node* node = listener->getAssociatedNode();
    return registered && listener->isEnabled() && node != nullptr && node->isRunning();
}

}  // namespace

// A node that went while the director was ending kept its listeners here: their nodes are not
// touched any more.
EventDispatcher::~EventDispatcher() {
    // Must be set before the removal, which reads it to leave the nodes' listener counts alone.
    _ending = true;
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A listener has room for one node and one slot, so a second registration is ignored until it
    // has been removed.
    if (listener == nullptr || node == nullptr || listener->_registered) {
        return;
    }
    // This reference is given back at the end of `removeEventListener`.
    listener->retain();
    listener->_node = node;
    listener->_registered = true;
    // The slot number lets a removal find the listener without searching; compaction has to
    // rewrite it whenever it moves a listener.
    listener->_dispatcherIndex = _listeners.size();
    _listeners.push_back(listener);
    ++_orderChanges;
    _listenersByNode[node].push_back(listener);
    ++node->_eventListenerCount;
    if (listener->getType() == EventListener::Type::KEYBOARD) {
        _keyboardListeners.push_back(listener);
    }
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    // The slot must hold this very listener, so one that is registered with another dispatcher is
    // left alone.
    if (listener == nullptr || !listener->_registered || listener->_dispatcherIndex >= _listeners.size() ||
        _listeners[listener->_dispatcherIndex] != listener) {
        return;
    }
    // Emptying the slot instead of erasing it keeps the slot numbers of the later listeners valid.
    _listeners[listener->_dispatcherIndex] = nullptr;
    ++_removedSlots;
    // The cached drawing orders hold plain pointers without a reference. Making them stale here
    // ensures they are rebuilt before a pointer to a destroyed listener could be read.
    ++_orderChanges;
    const auto ofNode = _listenersByNode.find(listener->_node);
    if (ofNode != _listenersByNode.end()) {
        std::vector<EventListener*>& listeners = ofNode->second;
        const auto found = std::find(listeners.begin(), listeners.end(), listener);
        assert(found != listeners.end() && "a registered listener is in its node's list");
        if (found != listeners.end()) {
            listeners.erase(found);
            if (!_ending) {
                --listener->_node->_eventListenerCount;
            }
        }
        // `removeEventListenersForTarget` loops until the node has no entry, so an empty list must
        // not stay behind.
        if (listeners.empty()) {
            _listenersByNode.erase(ofNode);
        }
    }
    listener->_registered = false;
    listener->_node = nullptr;
    if (listener->getType() == EventListener::Type::KEYBOARD) {
        const auto keyboard = std::find(_keyboardListeners.begin(), _keyboardListeners.end(), listener);
        assert(keyboard != _keyboardListeners.end() &&
               "a registered keyboard listener is in the keyboard list");
        if (keyboard != _keyboardListeners.end()) {
            _keyboardListeners.erase(keyboard);
        }
    }
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
        // Touches it claimed end without it; registered again, it starts afresh.
        auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener);
        // The claiming list does not retain its listeners, so the entry has to go before the
        // release below.
        if (!touchListener->_claimedTouches.empty()) {
            touchListener->_claimedTouches.clear();
            _claimingListeners.erase(
                std::remove(_claimingListeners.begin(), _claimingListeners.end(), touchListener),
                _claimingListeners.end());
        }
    }
    // This may destroy the listener and run code that comes back into the dispatcher, so it waits
    // until all the lists agree and the listener is no longer needed.
    listener->release();
    compactIfWorthIt();
}

void EventDispatcher::compactIfWorthIt() {
    // Waits until at least half the slots are empty, which spreads the cost of a pass over many
    // removals: of 10 slots, 4 empty ones stay, while 5 bring the list down to 5. Put off during a
    // dispatch, it is tried again when the outermost one ends.
    if (_dispatching > 0 || _removedSlots * 2 < _listeners.size()) {
        return;
    }
    // Listeners move only towards the front and keep their registration order. The cached orders
    // hold pointers, not slot numbers, so they stay valid and `_orderChanges` is left as it is.
    std::size_t kept = 0;
    for (EventListener* listener : _listeners) {
        if (listener != nullptr) {
            listener->_dispatcherIndex = kept;
            _listeners[kept++] = listener;
        }
    }
    _listeners.resize(kept);
    _removedSlots = 0;
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    // The count kept in the node spares a map lookup for nodes without listeners.
    if (node == nullptr || node->_eventListenerCount == 0) {
        return;
    }
    // Latest first, looking the list up afresh each time: releasing a listener may remove others.
    for (auto ofNode = _listenersByNode.find(node); ofNode != _listenersByNode.end();
         ofNode = _listenersByNode.find(node)) {
        removeEventListener(ofNode->second.back());
    }
}

// Latest first, reading the slots afresh after each removal: releasing a listener may remove or
// add others. Compaction waits until the walk is over.
void EventDispatcher::removeAllEventListeners() {
    ++_dispatching;
    // Another pass is needed when a release during the last one registered new listeners, for they
    // may sit in slots the walk had already left behind.
    while (listenerCount() > 0) {
        for (std::size_t i = _listeners.size(); i-- > 0;) {
            if (i < _listeners.size() && _listeners[i] != nullptr) {
                removeEventListener(_listeners[i]);
            }
        }
    }
    --_dispatching;
    compactIfWorthIt();
}

namespace {

// Sorts `candidates` latest drawn first; every one must be in a running tree.
void sortByDrawingOrder(std::vector<std::pair<DrawPath, EventListener*>>& candidates) {
    // The sort is stable, so listeners of the same node keep the order in which they were
    // collected; for `orderedListeners` that is the order of registration.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return drawnAfter(a.first, b.first); });
}

}  // namespace

std::vector<EventListener*> EventDispatcher::orderedListeners(int type) {
    // The type's enum value is the index, so a new listener type also needs a larger
    // `kListenerTypes`.
    DrawingOrder& order = _drawingOrders[static_cast<std::size_t>(type)];
    if (!order.known || order.orderChanges != _orderChanges) {
        std::vector<std::pair<DrawPath, EventListener*>> candidates;
        for (EventListener* listener : _listeners) {
            // Only running nodes have an order among each other; enabling does not change it.
            if (listener != nullptr && static_cast<int>(listener->getType()) == type &&
                listener->getAssociatedNode() != nullptr && listener->getAssociatedNode()->isRunning()) {
                candidates.emplace_back(drawPathOf(listener->getAssociatedNode()), listener);
            }
        }
        sortByDrawingOrder(candidates);
        order.listeners.clear();
        order.listeners.reserve(candidates.size());
        // Only the order is kept. The paths are dropped, as any change that could affect them
        // leads to a new sort.
        for (const auto& candidate : candidates) {
            order.listeners.push_back(candidate.second);
        }
        order.orderChanges = _orderChanges;
        order.known = true;
    }
    std::vector<EventListener*> ordered;
    ordered.reserve(order.listeners.size());
    for (EventListener* listener : order.listeners) {
        // The cache may include listeners that are disabled or whose nodes have stopped running
        // since the sort, so they are filtered out at every event.
        if (hears(listener, listener->_registered)) {
            // The caller must release each listener in the result. Until then, one that a callback
            // removes stays alive.
            listener->retain();
            ordered.push_back(listener);
        }
    }
    return ordered;
}

// Sorted afresh at each call, because claims come and go without touching `_orderChanges`. The
// work depends on the number of claiming listeners, not on how many are registered. The caller
// releases the result here too.
std::vector<EventListener*> EventDispatcher::orderedClaimingListeners() const {
    std::vector<std::pair<DrawPath, EventListener*>> candidates;
    for (EventListenerTouchOneByOne* listener : _claimingListeners) {
        if (hears(listener, listener->_registered)) {
            candidates.emplace_back(drawPathOf(listener->getAssociatedNode()), listener);
        }
    }
    sortByDrawingOrder(candidates);
    std::vector<EventListener*> ordered;
    ordered.reserve(candidates.size());
    for (auto& candidate : candidates) {
        candidate.second->retain();
        ordered.push_back(candidate.second);
    }
    return ordered;
}

void EventDispatcher::noteNodeEntered(const Node* node) {
    // The count is a quick test; the map then tells whether this dispatcher is the one holding the
    // node's listeners.
    if (node->_eventListenerCount != 0 && _listenersByNode.count(node) != 0) {
        ++_orderChanges;
    }
}

void EventDispatcher::noteClaim(EventListenerTouchOneByOne* listener) {
    // A listener that claims two touches is listed once.
    if (std::find(_claimingListeners.begin(), _claimingListeners.end(), listener) ==
        _claimingListeners.end()) {
        _claimingListeners.push_back(listener);
    }
}

// The listener leaves the claiming list with its last touch: holding two, it stays after the first
// is dropped. A touch it never claimed changes nothing.
void EventDispatcher::dropClaim(EventListenerTouchOneByOne* listener, Touch* touch) {
    auto& claimed = listener->_claimedTouches;
    claimed.erase(std::remove(claimed.begin(), claimed.end(), touch), claimed.end());
    if (claimed.empty()) {
        _claimingListeners.erase(std::remove(_claimingListeners.begin(), _claimingListeners.end(), listener),
                                 _claimingListeners.end());
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    // A callback may dispatch another event, so this is a depth rather than a flag, and compaction
    // waits for the outermost dispatch.
    ++_dispatching;
    switch (event->getType()) {
        case Event::Type::TOUCH:
            dispatchTouchEvent(static_cast<EventTouch*>(event));
            break;
        case Event::Type::MOUSE:
            dispatchMouseEvent(static_cast<EventMouse*>(event));
            break;
        case Event::Type::KEYBOARD:
        case Event::Type::TEXT_INPUT:
            dispatchKeyboardEvent(event);
            break;
    }
    --_dispatching;
    compactIfWorthIt();
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    const EventTouch::EventCode code = event->getEventCode();
    // A touch that moves or ends concerns only the listeners that claimed it when it began.
    const std::vector<EventListener*> oneByOne =
        code == EventTouch::EventCode::BEGAN
            ? orderedListeners(static_cast<int>(EventListener::Type::TOUCH_ONE_BY_ONE))
            : orderedClaimingListeners();
    // Made before any callback runs, like the list above, so a listener added during this event is
    // not offered it.
    const std::vector<EventListener*> allAtOnce =
        orderedListeners(static_cast<int>(EventListener::Type::TOUCH_ALL_AT_ONCE));
    // A copy that loses each swallowed touch, while the event's own list stays whole for the loops
    // over it.
    std::vector<Touch*> unswallowed = event->getTouches();

    for (Touch* touch : event->getTouches()) {
        for (EventListener* base : oneByOne) {
            auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
            // An earlier callback of this event may have removed or disabled the listener or taken
            // its node out of the running scene.
            if (!hears(listener, listener->_registered)) {
                continue;
            }
            auto& claimed = listener->_claimedTouches;
            const auto claim = std::find(claimed.begin(), claimed.end(), touch);
            bool ownsTouch = false;
            if (code == EventTouch::EventCode::BEGAN) {
                if (listener->onTouchBegan && listener->onTouchBegan(touch, event)) {
                    if (claim == claimed.end()) {
                        claimed.push_back(touch);
                        noteClaim(listener);
                    }
                    ownsTouch = true;
                }
            } else if (claim != claimed.end()) {
                ownsTouch = true;
                if (code == EventTouch::EventCode::MOVED) {
                    if (listener->onTouchMoved) {
                        listener->onTouchMoved(touch, event);
                    }
                } else {
                    // The claim ends before the callback runs, so the callback already finds the
                    // listener free of this touch.
                    dropClaim(listener, touch);
                    auto& callback = code == EventTouch::EventCode::ENDED ? listener->onTouchEnded
                                                                          : listener->onTouchCancelled;
                    if (callback) {
                        callback(touch, event);
                    }
                }
            }
            // Swallowing applies to moves and ends as well as to the beginning. With touches 1 and
            // 2 and touch 1 swallowed, the all-at-once listeners get only touch 2. A listener that
            // claims without swallowing lets the touch go on to the next ones.
            if (ownsTouch && listener->isSwallowTouches()) {
                unswallowed.erase(std::remove(unswallowed.begin(), unswallowed.end(), touch),
                                  unswallowed.end());
                break;
            }
            if (event->isStopped()) {
                break;
            }
        }
        // The inner break leaves only this touch's listeners; a stopped event must skip the
        // remaining touches as well.
        if (event->isStopped()) {
            break;
        }
    }

    if (!unswallowed.empty() && !event->isStopped()) {
        for (EventListener* base : allAtOnce) {
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            if (!hears(listener, listener->_registered)) {
                continue;
            }
            std::function<void(const std::vector<Touch*>&, Event*)>* callback = nullptr;
            switch (code) {
                case EventTouch::EventCode::BEGAN:
                    callback = &listener->onTouchesBegan;
                    break;
                case EventTouch::EventCode::MOVED:
                    callback = &listener->onTouchesMoved;
                    break;
                case EventTouch::EventCode::ENDED:
                    callback = &listener->onTouchesEnded;
                    break;
                case EventTouch::EventCode::CANCELLED:
                    callback = &listener->onTouchesCancelled;
                    break;
            }
            // Calling an empty `std::function` throws, so callbacks that were not set are passed
            // over.
            if (callback != nullptr && *callback) {
                (*callback)(unswallowed, event);
            }
            if (event->isStopped()) {
                break;
            }
        }
    }

    // A finished touch belongs to nobody any more, also for listeners that stopped hearing it.
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        // Walks a copy, since `dropClaim` takes listeners out of the original. This is reached
        // after a stopped event too, so listeners that were skipped do not keep a finished touch.
        const std::vector<EventListenerTouchOneByOne*> claiming = _claimingListeners;
        for (EventListenerTouchOneByOne* listener : claiming) {
            for (Touch* touch : event->getTouches()) {
                dropClaim(listener, touch);
            }
        }
    }
    // Gives back the references taken when the lists were made; a listener that a callback removed
    // may be destroyed here.
    for (EventListener* listener : oneByOne) {
        listener->release();
    }
    for (EventListener* listener : allAtOnce) {
        listener->release();
    }
}

// Mouse listeners claim and swallow nothing: each one that hears gets the event until a callback
// stops it.
void EventDispatcher::dispatchMouseEvent(EventMouse* event) {
    const std::vector<EventListener*> listeners =
        orderedListeners(static_cast<int>(EventListener::Type::MOUSE));
    for (EventListener* base : listeners) {
        auto* listener = static_cast<EventListenerMouse*>(base);
        if (!hears(listener, listener->_registered)) {
            continue;
        }
        std::function<void(Event*)>* callback = nullptr;
        switch (event->getMouseEventType()) {
            case EventMouse::MouseEventType::MOUSE_DOWN:
                callback = &listener->onMouseDown;
                break;
            case EventMouse::MouseEventType::MOUSE_UP:
                callback = &listener->onMouseUp;
                break;
            case EventMouse::MouseEventType::MOUSE_MOVE:
                callback = &listener->onMouseMove;
                break;
            case EventMouse::MouseEventType::MOUSE_SCROLL:
                callback = &listener->onMouseScroll;
                break;
        }
        if (callback != nullptr && *callback) {
            (*callback)(event);
        }
        if (event->isStopped()) {
            break;
        }
    }
    for (EventListener* listener : listeners) {
        listener->release();
    }
}

// Usually a single screen's listener hears the keyboard: it is found without sorting and without
// allocating. Only when several hear are they put in drawing order.
void EventDispatcher::dispatchKeyboardEvent(Event* event) {
    std::vector<EventListener*> nested;
    // Both this choice and `outermost` must be read before the flag is set. A key dispatched from
    // a callback would otherwise clear the list that the outer loop is walking.
    std::vector<EventListener*>& listeners = _dispatchingKey ? nested : _keyboardDelivery;
    const bool outermost = !_dispatchingKey;
    _dispatchingKey = true;
    listeners.clear();
    for (EventListener* listener : _keyboardListeners) {
        if (hears(listener, listener->_registered)) {
            listeners.push_back(listener);
        }
    }
    if (listeners.size() > 1) {
        // These listeners come back already retained, while the short path has to retain its
        // single one itself, so the release loop below fits both.
        listeners = orderedListeners(static_cast<int>(EventListener::Type::KEYBOARD));
    } else {
        for (EventListener* listener : listeners) {
            listener->retain();
        }
    }
    for (EventListener* base : listeners) {
        auto* listener = static_cast<EventListenerKeyboard*>(base);
        if (!hears(listener, listener->_registered)) {
            continue;
        }
        if (event->getType() == Event::Type::TEXT_INPUT) {
            if (listener->onTextInput) {
                listener->onTextInput(static_cast<EventTextInput*>(event)->getText(), event);
            }
        } else {
            auto* key = static_cast<EventKeyboard*>(event);
            auto& callback = key->isPressed() ? listener->onKeyPressed : listener->onKeyReleased;
            if (callback) {
                callback(key->getKeyCode(), event);
            }
        }
        if (event->isStopped()) {
            break;
        }
    }
    for (EventListener* listener : listeners) {
        listener->release();
    }
    // Clearing keeps the capacity for the next key and leaves no pointers to released listeners.
    listeners.clear();
    // Reset only after the releases: a key dispatched while a listener is being destroyed still
    // gets its own list.
    if (outermost) {
        _dispatchingKey = false;
    }
}

}  // namespace engine
