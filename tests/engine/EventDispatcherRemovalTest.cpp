// Listeners removed one by one, by node, or all at once, in any order and in large numbers: the
// rest keep hearing in drawing order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/RunningScene.h"

namespace {

using engine::EventListenerTouchOneByOne;
using engine::Node;
using engine::Vec2;

// Adds nodes straight to the running scene and gives their listeners numbers, so the result of a
// touch is simply the list of numbers in the order they heard it.
class EventDispatcherRemovalTest : public testsupport::RunningSceneTest {
  protected:
    Node* addNode() {
        Node* node = Node::create();
        scene->addChild(node);
        return node;
    }

    // The listener refuses the touch by returning false, so it is passed on and the ones below get
    // their turn as well.
    EventListenerTouchOneByOne* listenOn(Node* node, int name) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [this, name](engine::Touch*, engine::Event*) {
            heard.push_back(name);
            return false;
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    engine::EventDispatcher* dispatcher() const { return director()->getEventDispatcher(); }

    // Starts with an empty list and ends the touch again, so the same touch number can be used for
    // the next call.
    std::vector<int> touch() {
        heard.clear();
        input.touchBegan(0, Vec2(10, 10));
        input.touchEnded(0, Vec2(10, 10));
        return heard;
    }

    std::vector<int> heard;
    testsupport::InputInjector input;
};

TEST_F(EventDispatcherRemovalTest, RemovingManyListenersKeepsTheOthersInDrawingOrder) {
    constexpr int kCount = 1000;
    // The scene may come with listeners of its own, so the count is compared with what was there
    // at the start.
    const std::size_t before = dispatcher()->listenerCount();
    std::vector<EventListenerTouchOneByOne*> listeners;
    std::vector<Node*> nodes;
    // The nodes are siblings of the same order, so a later one draws above an earlier one and
    // listener 999 would hear first.
    for (int i = 0; i < kCount; ++i) {
        nodes.push_back(addNode());
        listeners.push_back(listenOn(nodes.back(), i));
    }
    std::vector<int> expected;
    // Goes backwards to collect the survivors in the order they hear. Of the numbers from 0 to
    // 999, those divisible by three are removed one by one and those with remainder 1 through
    // their node. The 333 with remainder 2 stay, starting with 998.
    for (int i = kCount - 1; i >= 0; --i) {
        if (i % 3 == 0) {
            dispatcher()->removeEventListener(listeners[static_cast<std::size_t>(i)]);
        } else if (i % 3 == 1) {
            dispatcher()->removeEventListenersForTarget(nodes[static_cast<std::size_t>(i)]);
        } else {
            expected.push_back(i);  // the latest drawn hears first
        }
    }
    EXPECT_EQ(dispatcher()->listenerCount(), before + expected.size());
    EXPECT_EQ(touch(), expected);

    // Removing again, or a node that never had a listener, changes nothing.
    dispatcher()->removeEventListener(listeners[0]);
    dispatcher()->removeEventListenersForTarget(addNode());
    EXPECT_EQ(touch(), expected);

    Node* late = addNode();
    listenOn(late, kCount);
    // The new node is drawn last of all, so its number goes to the front of the list.
    expected.insert(expected.begin(), kCount);
    EXPECT_EQ(touch(), expected) << "a listener added after removals hears first, above the others";
}

TEST_F(EventDispatcherRemovalTest, ANodeLosesAllItsListenersAndOnlyThose) {
    Node* both = addNode();
    Node* other = addNode();
    // The listeners of the two nodes are added alternately, so removal can't rely on those of one
    // node standing next to each other.
    listenOn(both, 1);
    listenOn(other, 2);
    listenOn(both, 3);
    dispatcher()->removeEventListenersForTarget(both);
    EXPECT_EQ(touch(), (std::vector<int>{2}));
}

TEST_F(EventDispatcherRemovalTest, AListenerRemovedWhileATouchIsDispatchedHearsNothingMore) {
    Node* first = addNode();
    Node* second = addNode();
    EventListenerTouchOneByOne* lower = listenOn(first, 1);
    // This one sits on the node drawn later, so it hears first and removes the lower listener
    // before that one's turn in the same touch. As it refuses the touch, only the removal can
    // explain why the lower one stays silent.
    auto* upper = EventListenerTouchOneByOne::create();
    upper->onTouchBegan = [this, lower](engine::Touch*, engine::Event*) {
        heard.push_back(2);
        dispatcher()->removeEventListener(lower);
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(upper, second);
    EXPECT_EQ(touch(), (std::vector<int>{2}));
    EXPECT_EQ(touch(), (std::vector<int>{2}));
}

}  // namespace
