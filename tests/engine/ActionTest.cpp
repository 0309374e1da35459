/*
 * Runs actions on a node in a headless scene and checks its opacity or position after frames of
 * chosen length. Each test starts an action, steps once to start its clock, and then steps by
 * amounts that add up to known fractions of the duration. No real time is waited for, so the
 * expected values follow from the step lengths alone.
 */
#include <cmath>

#include "engine/actions/Action.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Node;
using engine::Vec2;

class ActionTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        scene = engine::Scene::create();
        node = Node::create();
        scene->addChild(node);
        director()->runWithScene(scene);
        stepFrames(1);
    }
    engine::Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(ActionTest, FadesRunFromTheCurrentOpacityOverTheirDuration) {
    node->setOpacity(100);
    node->runAction(engine::FadeIn::create(1.0f));
    stepFrames(1, 0.25f);  // the first step starts the clock
    EXPECT_EQ(node->getOpacity(), 100);
    stepFrames(2, 0.25f);
    // Two steps of 0.25 s are half of the fade: 100 plus half of the remaining 155 is about 177,
    // with 1 allowed for rounding.
    EXPECT_NEAR(node->getOpacity(), 100 + 155 / 2, 1);
    stepFrames(2, 0.25f);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    node->runAction(engine::FadeOut::create(0.5f));
    stepFrames(1);
    stepFrames(1, 0.5f);
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionTest, TwoFadesOnOneNodeBothRunTheLaterWinsEachFrame) {
    node->setOpacity(0);
    node->runAction(engine::FadeIn::create(1.0f));
    node->runAction(engine::FadeOut::create(1.0f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    stepFrames(1);
    stepFrames(1, 0.5f);
    // Halfway through, the fade in alone would give about 127; the fade out was added later and
    // writes 0 over it.
    EXPECT_EQ(node->getOpacity(), 0);
}

TEST_F(ActionTest, EasedMoveStartsAndEndsSlowly) {
    node->setPosition(0, 0);
    node->runAction(engine::EaseSineInOut::create(engine::MoveTo::create(0.3f, Vec2(300, 0))));
    stepFrames(1);
    stepFrames(1, 0.03f);
    // At a tenth of the duration a sine ease has covered about 2.4 percent of the way, roughly 7
    // of 300.
    const float early = node->getPositionX();
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 30.0f * 0.5f) << "a linear move would be at 30";
    stepFrames(1, 0.12f);
    // 0.03 + 0.12 s is half the duration, where the symmetric ease meets the linear move at 150.
    EXPECT_NEAR(node->getPositionX(), 150.0f, 0.5f);
    // This step overshoots the remaining 0.15 s, and the node must still stop exactly at the
    // target.
    stepFrames(1, 0.2f);
    EXPECT_EQ(node->getPosition(), Vec2(300, 0));
}

TEST_F(ActionTest, ActionsWaitWhileTheNodeIsNotRunning) {
    director()->pushScene(engine::Scene::create());
    stepFrames(1);
    node->setOpacity(0);
    node->runAction(engine::FadeIn::create(0.1f));
    // One second passes, ten times the fade's length, and none of it may count while another scene
    // is on top.
    stepFrames(10, 0.1f);
    EXPECT_EQ(node->getOpacity(), 0);
    director()->popScene();
    stepFrames(3, 0.1f);
    EXPECT_EQ(node->getOpacity(), 255);
}

}  // namespace
