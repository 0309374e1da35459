// A navigation scene comes to rest: once the view stops gliding no frame is wanted, input wakes it
// and the very frame that reads the input moves the view, and its queues wake the loop.
#include <gtest/gtest.h>

#include <thread>

#include "engine/platform/DesktopInput.h"
#include "engine/platform/GLView.h"
#include "support/NavigationProbe.h"

namespace {

using engine::Rect;
using engine::Vec2;

// The tests bring the scene to rest before they act, so that a frame wanted afterwards can only
// come from what the test did.
class SceneRestTest : public testsupport::RunningProbeTest {
  protected:
    // Frames until none is wanted; how many ran.
    int framesUntilRest(int cap = 2000) {
        int frames = 0;
        // The cap keeps a scene that always wants another frame from hanging the run; the check
        // below then fails instead.
        while (director()->isFrameWanted() && frames < cap) {
            stepFrames(1);
            ++frames;
        }
        EXPECT_FALSE(director()->isFrameWanted()) << "the scene never came to rest";
        return frames;
    }
    engine::DesktopInput& input() { return director()->getOpenGLView()->getInput(); }
};

TEST_F(SceneRestTest, AStillViewWantsNoFrameAndDrawsNothing) {
    framesUntilRest();
    // Counted after coming to rest. Stepping still works at rest, but the ten frames must not add
    // a drawn one.
    const unsigned int drawn = director()->getDrawnFrames();
    stepFrames(10);
    EXPECT_EQ(director()->getDrawnFrames(), drawn);
    EXPECT_FALSE(director()->isFrameWanted());
}

TEST_F(SceneRestTest, TheFrameThatReadsAWheelStepZoomsAndTheGlideRunsToItsEndThenRests) {
    framesUntilRest();
    const float before = scene->contentLayer->getScale();
    // Places the pointer at the window's centre before the wheel turns.
    input().mouseMotion(480.0f, 320.0f);
    input().mouseWheel(-1.0f);
    // The event is only waiting at this point; that alone has to ask for the frame that will read
    // it.
    EXPECT_TRUE(director()->isFrameWanted());
    const unsigned int drawn = director()->getDrawnFrames();
    stepFrames(1);
    EXPECT_NE(scene->contentLayer->getScale(), before) << "the first frame answers the wheel";
    EXPECT_EQ(director()->getDrawnFrames(), drawn + 1);
    const int glide = framesUntilRest();
    EXPECT_GT(glide, 10) << "the glide goes on frame after frame";
    EXPECT_NEAR(scene->contentLayer->getScale(), scene->targetScale, 0.01f);
}

TEST_F(SceneRestTest, AGlideToARectangleRunsItsTasksOnceSettledAndThenRests) {
    framesUntilRest();
    bool ran = false;
    scene->animateToViewRect(Rect(500.0f, 400.0f, 480.0f, 320.0f));
    scene->postTask([&ran] { ran = true; });
    // Both the glide and the waiting task are reasons for a frame. Resting before the task has run
    // would leave it in the queue, which the check after the loop would show.
    EXPECT_TRUE(director()->isFrameWanted());
    framesUntilRest();
    EXPECT_TRUE(ran);
    EXPECT_NEAR(scene->getViewRect().origin.x, 500.0f, 1.0f);
}

TEST_F(SceneRestTest, ATaskPostedFromAnotherThreadWakesTheLoop) {
    framesUntilRest();
    bool ran = false;
    std::thread poster([this, &ran] { scene->postTask([&ran] { ran = true; }); });
    // Joining first makes sure the post is complete before the loop is asked, and that the flag is
    // touched by this thread alone.
    poster.join();
    EXPECT_TRUE(director()->isFrameWanted());
    stepFrames(1);
    EXPECT_TRUE(ran);
    // Once its queue is empty, the scene must come to rest again.
    framesUntilRest();
}

}  // namespace
