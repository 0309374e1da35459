/*
 * Pins down how nodes order children, convert points between spaces, live under reference
 * counting, and enter, exit and update with their scene. A created node belongs to the autorelease
 * pool, which drains as a frame is stepped, so a node outlives that step only if it was retained
 * or has a parent. The ordering and transform tests need no running scene; the lifecycle tests
 * must step a frame after runWithScene before anything counts as running.
 */
#include <cmath>

#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

class NodeTest : public testsupport::HeadlessDirectorTest {};

// Compares with a tolerance because a 90 degree turn in floats leaves small residues where the
// exact answer is 0.
void expectPoint(const Vec2& actual, const Vec2& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST_F(NodeTest, ChildrenAreOrderedByZOrderThenArrival) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    Node* d = Node::create();
    parent->addChild(a, 5);
    parent->addChild(b);
    parent->addChild(c, 5);
    parent->addChild(d, -1);
    // d has -1 and b the default 0; a and c tie at 5 and keep the order in which they were added.
    const std::vector<Node*> expected = {d, b, a, c};
    EXPECT_EQ(parent->getChildren(), expected);
    // A changed order shows in getChildren at once, with no frame between, and the tie of a and c
    // is left as it was.
    b->setLocalZOrder(10);
    const std::vector<Node*> reordered = {d, a, c, b};
    EXPECT_EQ(parent->getChildren(), reordered);
}

// One node's settings and a pair of points: local, in the node's own space, must land on
// parentPoint, and parentPoint must lead back to local.
struct TransformCase {
    const char* name;
    Vec2 position;
    float scale;
    float rotation;
    Vec2 anchor;
    Size content;
    Vec2 local;
    Vec2 parentPoint;
};

TEST_F(NodeTest, TransformsPivotAboutTheAnchorAndInvert) {
    // Traced for the last case: the anchor of a 10 x 10 node lies at (5, 5), so local (10, 5) is 5
    // to its right. A clockwise quarter turn makes that 5 below, and the position (50, 50) gives
    // (50, 45).
    const TransformCase cases[] = {
        {"translation", Vec2(10, 20), 1, 0, Vec2(0, 0), Size(0, 0), Vec2(1, 2), Vec2(11, 22)},
        {"scale about origin", Vec2(0, 0), 2, 0, Vec2(0, 0), Size(0, 0), Vec2(3, 4), Vec2(6, 8)},
        {"anchor at centre", Vec2(100, 100), 1, 0, Vec2(0.5f, 0.5f), Size(20, 10), Vec2(0, 0), Vec2(90, 95)},
        {"scale about centre", Vec2(100, 100), 2, 0, Vec2(0.5f, 0.5f), Size(20, 10), Vec2(20, 10),
         Vec2(120, 110)},
        {"90 degrees turns clockwise", Vec2(0, 0), 1, 90, Vec2(0, 0), Size(0, 0), Vec2(1, 0), Vec2(0, -1)},
        {"rotation about anchor", Vec2(50, 50), 1, 90, Vec2(0.5f, 0.5f), Size(10, 10), Vec2(10, 5),
         Vec2(50, 45)},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setContentSize(c.content);
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setScale(c.scale);
        node->setRotation(c.rotation);
        // The node has no parent, so its world space is the space its position is given in.
        expectPoint(node->convertToWorldSpace(c.local), c.parentPoint);
        expectPoint(node->convertToNodeSpace(c.parentPoint), c.local);
    }
}

TEST_F(NodeTest, NestedTransformsAndBoundingBoxInParentSpace) {
    Node* outer = Node::create();
    outer->setPosition(100, 0);
    outer->setScale(2);
    Node* inner = Node::create();
    inner->setPosition(10, 10);
    inner->setContentSize(Size(5, 5));
    outer->addChild(inner);
    // (1, 1) is (11, 11) in outer, doubled to (22, 22), then moved by 100 to (122, 22).
    expectPoint(inner->convertToWorldSpace(Vec2(1, 1)), Vec2(122, 22));
    expectPoint(inner->convertToNodeSpace(Vec2(122, 22)), Vec2(1, 1));
    // The box stops at the parent's space: outer's scale and position do not enter, so the origin
    // stays 10 and the width 5.
    const Rect box = inner->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 10, 1e-4);
    EXPECT_NEAR(box.size.width, 5, 1e-4);
}

TEST_F(NodeTest, LayerPositionIsItsLowerLeftCornerButItPivotsAboutItsAnchor) {
    engine::Layer* layer = engine::Layer::create();
    EXPECT_EQ(layer->getContentSize(), Size(960, 640));
    expectPoint(layer->convertToWorldSpace(Vec2::ZERO), Vec2::ZERO);
    layer->setPosition(10, 20);
    expectPoint(layer->convertToWorldSpace(Vec2::ZERO), Vec2(10, 20));
    layer->setAnchorPoint(Vec2::ZERO);
    // With the anchor at the corner the scale leaves the corner in place: 5 * 2 + 10 = 20 and 5 *
    // 2 + 20 = 30.
    layer->setScale(2);
    expectPoint(layer->convertToWorldSpace(Vec2(5, 5)), Vec2(20, 30));
}

TEST_F(NodeTest, AutoreleasedObjectsLiveUntilThePoolDrainsUnlessRetained) {
    Node* kept = Node::create();
    Node* dropped = Node::create();
    kept->retain();
    // One reference is the pool's, from create, the other is the retain above.
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    EXPECT_TRUE(engine::AutoreleasePool::getInstance()->contains(dropped));
    // Drains the pool. Nothing else holds dropped, so it must not be used after this.
    stepFrames(1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_FALSE(engine::AutoreleasePool::getInstance()->contains(kept));
    kept->release();
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtree) {
    engine::Scene* scene = engine::Scene::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    child->addChild(grandchild);
    scene->addChild(child);
    director()->runWithScene(scene);
    EXPECT_FALSE(grandchild->isRunning());
    stepFrames(1);
    EXPECT_TRUE(grandchild->isRunning());
    Node* late = Node::create();
    grandchild->addChild(late);
    EXPECT_TRUE(late->isRunning()) << "a node added to a running parent enters at once";
    // The pool has let go by now and the parent holds the last reference, so without this the
    // removal would destroy the subtree before it is queried.
    child->retain();
    child->removeFromParent();
    EXPECT_FALSE(grandchild->isRunning());
    child->release();
}

class UpdateCounter : public Node {
  public:
    static UpdateCounter* create() {
        auto* node = new UpdateCounter();
        node->autorelease();
        return node;
    }
    void update(float /*deltaSeconds*/) override { ++updates; }
    int updates = 0;
};

TEST_F(NodeTest, ScheduledUpdateRunsOncePerFrameOnlyWhileRunning) {
    engine::Scene* first = engine::Scene::create();
    UpdateCounter* counter = UpdateCounter::create();
    first->addChild(counter);
    counter->scheduleUpdate();
    director()->runWithScene(first);
    stepFrames(1);
    // Whether the frame that enters the scene also updates is left open; only the three frames
    // after it are counted.
    const int afterEnter = counter->updates;
    stepFrames(3);
    EXPECT_EQ(counter->updates, afterEnter + 3);
    director()->pushScene(engine::Scene::create());
    stepFrames(1);
    // Taken after the new scene has covered the first, so updates up to the change do not count.
    const int covered = counter->updates;
    stepFrames(3);
    EXPECT_EQ(counter->updates, covered);
}

}  // namespace
