/*
 * Checks which listeners hear a touch, and in what order, when they are tied to nodes of the
 * scene. The fixture makes listeners that write their name and the event into a shared list; a
 * test injects touches and compares the whole list, so an extra call fails as surely as a missing
 * one. The later tests change the tree or the set of listeners between touches and expect the next
 * touch to follow. Several touches stay open on purpose, and a new touch then gets a new number.
 */
#include <string>
#include <vector>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/RunningScene.h"

namespace {

using engine::EventListenerTouchAllAtOnce;
using engine::EventListenerTouchOneByOne;
using engine::Node;
using engine::Vec2;

class EventDispatcherTest : public testsupport::RunningSceneTest {
  protected:
    // What the began callback returns decides whether the listener claims the touch. One that
    // declines hears nothing more of it, so its ended callback stays silent. Swallowing matters
    // for a listener that claims: it keeps the touch from the ones after it.
    EventListenerTouchOneByOne* listenOn(Node* node, const std::string& name, bool claim, bool swallow) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this, name, claim](engine::Touch*, engine::Event*) {
            heard.push_back(name + " began");
            return claim;
        };
        listener->onTouchEnded = [this, name](engine::Touch*, engine::Event*) {
            heard.push_back(name + " ended");
        };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }
    // Only the beginning is noted, so this kind of listener leaves no trace in the list when a
    // touch ends.
    EventListenerTouchAllAtOnce* listenAllOn(Node* node, const std::string& name) {
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this, name](const std::vector<engine::Touch*>&, engine::Event*) {
            heard.push_back(name + " touches began");
        };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    std::vector<std::string> heard;
    testsupport::InputInjector input;
};

using Heard = std::vector<std::string>;

TEST_F(EventDispatcherTest, NodesDrawnLaterHearTouchesFirst) {
    Node* below = Node::create();
    Node* above = Node::create();
    Node* aboveChild = Node::create();
    scene->addChild(below, 0);
    scene->addChild(above, 1);
    above->addChild(aboveChild);
    // The listeners are added in an order that is neither the drawing order nor its reverse, so
    // only the tree can explain the result. A child draws over its parent and therefore hears
    // before it.
    listenOn(scene, "scene", true, false);
    listenOn(below, "below", true, false);
    listenOn(aboveChild, "aboveChild", true, false);
    listenOn(above, "above", true, false);
    input.touchBegan(0, Vec2(1, 1));
    EXPECT_EQ(heard, (Heard{"aboveChild began", "above began", "below began", "scene began"}));
}

TEST_F(EventDispatcherTest, SwallowedTouchReachesNoLaterListenerAndNoAllAtOnceListener) {
    Node* button = Node::create();
    scene->addChild(button, 100);
    listenAllOn(scene, "canvas");
    listenOn(scene, "scene", true, false);
    // Added last but drawn on top, the button hears first, then claims and swallows the touch. The
    // scene's claiming listener and the all-at-once one get neither the beginning nor the end.
    listenOn(button, "button", true, true);
    input.touchBegan(0, Vec2(1, 1));
    input.touchEnded(0, Vec2(1, 1));
    EXPECT_EQ(heard, (Heard{"button began", "button ended"}));
}

TEST_F(EventDispatcherTest, TouchBelongsToTheListenersThatClaimedIt) {
    Node* widget = Node::create();
    scene->addChild(widget);
    listenOn(widget, "declines", false, false);
    listenOn(scene, "claims", true, false);
    listenAllOn(scene, "all");
    input.touchBegan(0, Vec2(1, 1));
    input.touchEnded(0, Vec2(1, 1));
    // The first listener declined, so it does not hear the end. The one on the scene claimed
    // without swallowing, so the touch still went on to the all-at-once listener, which comes
    // after the one-by-one listeners.
    EXPECT_EQ(heard, (Heard{"declines began", "claims began", "all touches began", "claims ended"}));
}

TEST_F(EventDispatcherTest, ListenersOfNodesThatAreNotRunningHearNothing) {
    Node* detached = Node::create();
    // The node has no parent to hold it, so the test keeps it alive through the frame below. Its
    // silence is then due to its not running, not to its being gone.
    detached->retain();
    listenOn(detached, "detached", true, false);
    input.touchBegan(0, Vec2(1, 1));
    EXPECT_TRUE(heard.empty());
    // The new scene covers the fixture's one, and after the frame that one no longer runs. A
    // listener added to it now has to stay silent, although the scene still exists.
    director()->pushScene(engine::Scene::create());
    stepFrames(1);
    listenOn(scene, "covered", true, false);
    input.touchBegan(1, Vec2(1, 1));
    EXPECT_TRUE(heard.empty());
    detached->release();
}

TEST_F(EventDispatcherTest, DestroyedNodeTakesItsListenersWithIt) {
    const std::size_t before = director()->getEventDispatcher()->listenerCount();
    {
        // Nobody retains the node, so it goes when the autorelease pool is emptied. That happens
        // during the frame stepped below, not at the end of this block.
        Node* node = Node::create();
        listenOn(node, "gone", true, false);
        EXPECT_EQ(director()->getEventDispatcher()->listenerCount(), before + 1);
    }
    stepFrames(1);
    EXPECT_EQ(director()->getEventDispatcher()->listenerCount(), before);
    input.touchBegan(0, Vec2(1, 1));
    EXPECT_TRUE(heard.empty());
}

// Each node's listeners are kept apart: removing some of a node's own, or moving one to another
// node, leaves the dispatcher taking exactly the remaining ones with the node.
TEST_F(EventDispatcherTest, ANodeTakesOnlyItsRemainingListenersWithIt) {
    engine::EventDispatcher* dispatcher = director()->getEventDispatcher();
    const std::size_t before = dispatcher->listenerCount();
    Node* staying = Node::create();
    scene->addChild(staying);
    listenOn(staying, "staying", true, false);
    Node* leaving = Node::create();
    scene->addChild(leaving, 1);
    listenOn(leaving, "first", false, false);
    EventListenerTouchOneByOne* removed = listenOn(leaving, "removed", false, false);
    EventListenerTouchOneByOne* moved = listenOn(leaving, "moved", false, false);
    listenOn(leaving, "last", false, false);
    // Both are taken out of the dispatcher and added again later, so the test holds them in
    // between; otherwise removal could destroy them.
    removed->retain();
    moved->retain();
    dispatcher->removeEventListener(removed);
    dispatcher->removeEventListener(moved);
    dispatcher->addEventListenerWithSceneGraphPriority(moved, staying);
    // The four are staying, first, last and moved, the last of these now on the other node.
    EXPECT_EQ(dispatcher->listenerCount(), before + 4);

    // The scene held the node, so it is destroyed by the end of the next frame and takes first and
    // last with it. The moved listener no longer belongs to it and has to remain.
    leaving->removeFromParent();
    stepFrames(1);
    EXPECT_EQ(dispatcher->listenerCount(), before + 2);
    input.touchBegan(0, Vec2(1, 1));
    // Two listeners on the same node hear in the order in which they were added to it.
    EXPECT_EQ(heard, (Heard{"staying began", "moved began"}));

    dispatcher->removeEventListenersForTarget(staying);
    EXPECT_EQ(dispatcher->listenerCount(), before);
    // A listener that was removed is not used up: it can be added again, also to another node than
    // before.
    dispatcher->addEventListenerWithSceneGraphPriority(removed, staying);
    heard.clear();
    // Touch 0 was claimed and has not ended, so a second one is needed to get a new beginning.
    input.touchBegan(1, Vec2(1, 1));
    EXPECT_EQ(heard, (Heard{"removed began"}));
    removed->release();
    moved->release();
}

// The order of the listeners is kept between touches: every change of the tree in between counts.
TEST_F(EventDispatcherTest, TouchesAfterTheTreeChangedFollowTheNewDrawingOrder) {
    Node* first = Node::create();
    Node* second = Node::create();
    scene->addChild(first);
    scene->addChild(second);
    listenOn(first, "first", true, false);
    listenOn(second, "second", true, false);
    // Begins and ends a touch and returns what was heard, so the expected lists hold both halves.
    // Both listeners claim without swallowing, so both hear both events.
    const auto touch = [this](int id) {
        heard.clear();
        input.touchBegan(id, Vec2(1, 1));
        input.touchEnded(id, Vec2(1, 1));
        return heard;
    };
    EXPECT_EQ(touch(0), (Heard{"second began", "first began", "second ended", "first ended"}));

    // Raises the first node above its sibling without adding or removing anything; a change of
    // order alone has to reach the dispatcher.
    first->setLocalZOrder(5);
    EXPECT_EQ(touch(1), (Heard{"first began", "second began", "first ended", "second ended"}));

    // Leaving the parent would drop the last reference and destroy the node along with its
    // listener. Kept alive, it is merely not running, and its listener falls silent but stays
    // registered.
    first->retain();
    first->removeFromParent();
    EXPECT_EQ(touch(2), (Heard{"second began", "second ended"}));

    Node* holder = Node::create();
    scene->addChild(holder, 10);
    // Back in the tree, the same listener hears again without being added anew. The node's order
    // of 5 counts among the children of its holder; it is the holder's order of 10 that lifts it
    // above the second node.
    holder->addChild(first);
    first->release();
    EXPECT_EQ(touch(3), (Heard{"first began", "second began", "first ended", "second ended"}));
}

// A drag's moves reach only the listeners that claimed it, in drawing order, whatever else listens.
TEST_F(EventDispatcherTest, MovesAndEndsReachOnlyTheClaimingListenersInDrawingOrder) {
    Node* below = Node::create();
    Node* above = Node::create();
    scene->addChild(below, 0);
    scene->addChild(above, 1);
    // The widgets have the default order and are added after the two nodes, so they draw between
    // them and stand between the two claiming listeners.
    for (int i = 0; i < 50; ++i) {
        Node* widget = Node::create();
        scene->addChild(widget);
        listenOn(widget, "declines", false, false);
    }
    for (Node* node : {below, above}) {
        auto* listener = listenOn(node, node == below ? "below" : "above", true, false);
        const std::string name = node == below ? "below" : "above";
        // The callback is set after the listener was added, which works because the dispatcher
        // calls it through the listener at the time of the event.
        listener->onTouchMoved = [this, name](engine::Touch*, engine::Event*) {
            heard.push_back(name + " moved");
        };
    }
    input.touchBegan(0, Vec2(1, 1));
    // Drops the beginnings, which the 50 declining listeners heard as well, so what follows shows
    // only moves and ends.
    heard.clear();
    input.touchMoved(0, Vec2(2, 2));
    input.touchEnded(0, Vec2(2, 2));
    EXPECT_EQ(heard, (Heard{"above moved", "below moved", "above ended", "below ended"}));
    heard.clear();
    input.touchMoved(0, Vec2(3, 3));
    EXPECT_TRUE(heard.empty());  // the touch ended: nobody holds it any more
}

}  // namespace
