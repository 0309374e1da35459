/*
 * Steps a navigation scene frame by frame and checks how its view glides and when queued work
 * runs. A test sets a target position, a target scale or a view rectangle, and the stepped frames
 * carry contentLayer toward it. Tasks wait until the glide has almost stopped, while responses are
 * delivered in the next frame regardless. Attached widgets hear the zoom during the same steps, so
 * a test has to step the scene before it looks at results.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/platform/GLView.h"
#include "navigation/Tolerance.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/NavigationProbe.h"
#include "support/RecordingWidget.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::NavigationProbe;
using testsupport::RecordingWidget;

using GlideTest = testsupport::RunningProbeTest;

// A frame covers 15 percent of what is left, so the remaining way shrinks by the factor 0.85: 100
// gives 15, then 15 + 0.15 * 85 = 27.75, and after four frames about 52.2 are still to go.
TEST_F(GlideTest, PanCoversFifteenPercentOfTheRemainingWayPerFrame) {
    scene->targetPosition = Vec2(100, 0);
    stepScene();
    EXPECT_NEAR(scene->contentLayer->getPosition().x, 15.0f, 1e-4f);
    stepScene();
    EXPECT_NEAR(scene->contentLayer->getPosition().x, 27.75f, 1e-4f);
    stepScene();
    stepScene();
    EXPECT_NEAR(100.0f - scene->contentLayer->getPosition().x, 100.0f * std::pow(0.85f, 4.0f), 1e-3f);
}

TEST_F(GlideTest, ZoomGlideKeepsTheCanvasPointUnderTheFocusFixed) {
    scene->zoomFocus = Vec2(480, 320);
    // Taken before the first step, as the reference that the focus must keep showing throughout
    // the glide.
    const Vec2 canvasPoint = scene->contentLayer->convertToNodeSpace(scene->zoomFocus);
    scene->targetScale = 2.0f;
    stepScene();
    EXPECT_NEAR(scene->contentLayer->getScale(), 1.15f, 1e-5f);
    int frames = 1;
    // The gap to 2 starts at 1 and shrinks by 0.85 a frame, so it falls below 0.0001 after some 57
    // frames. The cap ends the loop if the scale does not converge.
    while (std::fabs(scene->contentLayer->getScale() - 2.0f) >= 0.0001f && frames < 1000) {
        const Vec2 under = scene->contentLayer->convertToNodeSpace(scene->zoomFocus);
        EXPECT_NEAR(under.x, canvasPoint.x, 0.05f);
        EXPECT_NEAR(under.y, canvasPoint.y, 0.05f);
        stepScene();
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    const Vec2 under = scene->contentLayer->convertToNodeSpace(scene->zoomFocus);
    EXPECT_NEAR(under.x, canvasPoint.x, 0.05f);
    EXPECT_NEAR(under.y, canvasPoint.y, 0.05f);
}

TEST_F(GlideTest, TaskWaitsUntilAGlideStepIsBelowATenthOfAUnit) {
    scene->animateToViewRect(Rect(500, 500, 480, 320));
    bool ran = false;
    scene->postTask([&] { ran = true; });
    Rect previous = scene->getViewRect();
    for (int frame = 0; frame < 500 && !ran; ++frame) {
        stepScene();
        const Rect now = scene->getViewRect();
        const bool smallStep = velnorzui::rectsNear(0.1f, previous, now);
        // The loop stops once the task has run, so this pins it to the first frame whose step is
        // below 0.1, neither earlier nor later.
        EXPECT_EQ(ran, smallStep) << "frame " << frame;
        previous = now;
    }
    ASSERT_TRUE(ran);
    // At 15 percent a frame, a last step of 0.1 leaves about 0.57 to go, hence the tolerance of 1.
    EXPECT_NEAR(scene->getViewRect().origin.x, 500.0f, 1.0f);
    EXPECT_NEAR(scene->contentLayer->getScale(), 2.0f, 0.01f);
}

TEST_F(GlideTest, TasksAtRestRunOnceInTheNextFrameInPostingOrder) {
    std::string order;
    scene->postTask([&] { order += "A"; });
    scene->postTask([&] { order += "B"; });
    EXPECT_EQ(order, "");
    stepScene();
    EXPECT_EQ(order, "AB");
    stepScene();
    EXPECT_EQ(order, "AB");
}

TEST_F(GlideTest, ATaskMayPostToItsOwnSceneAndThatTaskRunsInALaterFrame) {
    int runs = 0;
    scene->postTask([&] {
        ++runs;
        // Posted while the scene is running its tasks. It has to wait for a later frame, or a task
        // that keeps reposting itself would hold up the frame for good.
        scene->postTask([&] { ++runs; });
    });
    stepScene();
    EXPECT_EQ(runs, 1);
    stepScene();
    EXPECT_EQ(runs, 2);
}

TEST_F(GlideTest, ResponsesArriveInTheNextFrameEvenWhilePanningAndTheirRecordIsReleased) {
    scene->targetPosition = Vec2(300, 0);
    stepScene();
    auto record = std::make_shared<std::string>("http://127.0.0.1/x");
    const std::weak_ptr<std::string> recordWatch = record;
    std::vector<std::string> delivered;
    std::size_t holdersWhileRunning = 0;
    // The closure takes over the only strong reference. A count of 1 inside it shows that no
    // second copy of the closure is alive, and the expired watch shows that it is destroyed after
    // running.
    scene->postResponse([&, record = std::move(record)] {
        delivered.push_back(*record);
        holdersWhileRunning = static_cast<std::size_t>(recordWatch.use_count());
    });
    EXPECT_TRUE(delivered.empty());
    stepScene();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(holdersWhileRunning, 1u);
    EXPECT_TRUE(recordWatch.expired());
    EXPECT_EQ(scene->pendingResponseCount(), 0u);
    // After two frames the layer is at 83.25 of 300, so the response did not wait for the pan as a
    // task would.
    EXPECT_FALSE(velnorzui::pointsNear(0.0001f, scene->targetPosition, scene->contentLayer->getPosition()));
}

TEST_F(GlideTest, UserPanCancelsARectangleGlide) {
    testsupport::InputInjector input;
    scene->animateToViewRect(Rect(500, 500, 480, 320));
    stepScene();
    stepScene();
    input.drag(Vec2(400, 300), Vec2(420, 300));
    for (int frame = 0; frame < 300; ++frame) {
        stepScene();
    }
    const Rect view = scene->getViewRect();
    EXPECT_GT(std::fabs(view.origin.x - 500.0f), 50.0f) << "the view still went to the glide's rectangle";
    EXPECT_TRUE(velnorzui::pointsNear(0.001f, scene->targetPosition, scene->contentLayer->getPosition()));
}

TEST_F(GlideTest, SquareRectangleSettlesOnItsHeightAndKeepsNotifying) {
    auto* widget = RecordingWidget::create();
    velnorzui::attachWidget(widget, scene);
    // In the 960 x 640 window the width asks for scale 3 and the height for scale 2; the smaller
    // one wins, so the whole square fits.
    scene->animateToViewRect(Rect(0, 0, 320, 320));
    for (int frame = 0; frame < 400; ++frame) {
        stepScene();
    }
    EXPECT_NEAR(scene->contentLayer->getScale(), 2.0f, 1e-3f);
    bool ran = false;
    scene->postTask([&] { ran = true; });
    // Drops what the 400 frames recorded, so that the next five are counted alone.
    widget->zooms.clear();
    for (int frame = 0; frame < 5; ++frame) {
        stepScene();
    }
    EXPECT_TRUE(ran);
    ASSERT_EQ(widget->zooms.size(), 5u);
    for (float zoom : widget->zooms) {
        EXPECT_FLOAT_EQ(zoom, widget->zooms.front());
    }
}

TEST_F(GlideTest, WidgetsAreNotifiedOnPanAndTheCallbackReplacesTheHook) {
    auto* hooked = RecordingWidget::create();
    auto* called = RecordingWidget::create();
    std::vector<float> callbackZooms;
    called->_viewChangedCallback = [&](float zoom) { callbackZooms.push_back(zoom); };
    velnorzui::attachWidget(hooked, scene);
    velnorzui::attachWidget(called, scene);
    EXPECT_EQ(hooked->attachedCalls, 1);
    EXPECT_EQ(hooked->_ownerScene, scene);

    scene->targetPosition = Vec2(50, 0);
    stepScene();
    ASSERT_EQ(hooked->zooms.size(), 1u);
    EXPECT_FLOAT_EQ(hooked->zooms[0], 1.0f);
    EXPECT_TRUE(called->zooms.empty());
    EXPECT_EQ(callbackZooms, hooked->zooms);
}

TEST_F(GlideTest, UnattachedWidgetHearsNothing) {
    auto* widget = RecordingWidget::create();
    scene->setViewRect(Rect(0, 0, 480, 320));
    stepScene();
    EXPECT_TRUE(widget->zooms.empty());
    EXPECT_EQ(widget->attachedCalls, 0);
    EXPECT_EQ(widget->_ownerScene, nullptr);
}

TEST(SceneLifetimeTest, DestroyingASceneRunsNoneOfItsQueuedWork) {
    engine::Director::destroyInstance();
    engine::Director::getInstance()->setOpenGLView(engine::GLView::createHeadless());
    bool ran = false;
    {
        auto* scene = NavigationProbe::create();
        // The test's own reference carries the scene through the clearing of the pool, so that
        // release() is the call that destroys it, with both queues still filled.
        scene->retain();
        scene->postTask([&] { ran = true; });
        scene->postResponse([&] { ran = true; });
        engine::AutoreleasePool::getInstance()->clear();
        scene->release();
    }
    EXPECT_FALSE(ran);
    engine::Director::destroyInstance();
}

}  // namespace
