/*
 * Sends wheel, touch and mouse events to a running scene and checks the targets they set. One
 * finger pans, two pinch, and a third takes over as a pan until it is lifted. Targets change as
 * soon as an event arrives, so many tests step no frame at all; those about the layer's real
 * position let the glide run first. Wheel and pinch also set the focus that the zoom keeps in
 * place.
 */
#include <cmath>

#include "engine/renderer/Texture2D.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/NavigationProbe.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::InputInjector;

class PointerInputTest : public testsupport::RunningProbeTest {
  protected:
    // Two hundred frames at 0.85 of the remaining way bring a pan of 100 far below the tolerances
    // used here.
    void settle(int frames = 200) { stepScene(frames); }

    InputInjector input;
};

TEST_F(PointerInputTest, WheelStepsCompoundOnTheTargetAndAreBounded) {
    input.wheel(-1, Vec2(100, 100));
    EXPECT_NEAR(scene->targetScale, 1.1f, 1e-6f);
    input.wheel(1, Vec2(100, 100));
    EXPECT_NEAR(scene->targetScale, 1.0f, 1e-6f);
    // 25 steps are the fewest that reach the bound from scale 1: 1 / 1.1^24 is still 0.1015, while
    // 1 / 1.1^25 would be 0.092.
    for (int i = 0; i < 25; ++i) {
        input.wheel(1, Vec2(100, 100));
    }
    EXPECT_FLOAT_EQ(scene->targetScale, 0.1f);
    scene->targetScale = 49.0f;
    input.wheel(-1, Vec2(100, 100));
    EXPECT_FLOAT_EQ(scene->targetScale, 50.0f);
}

TEST_F(PointerInputTest, WheelZoomAtTheTopRightCornerKeepsThatCanvasPointFixed) {
    const Vec2 corner(960, 640);
    input.wheel(-1, corner);
    EXPECT_EQ(scene->zoomFocus, corner);
    // The wheel has only set targets so far, so this is still the point shown before the zoom.
    const Vec2 canvasPoint = scene->contentLayer->convertToNodeSpace(corner);
    // While the zoom glides; afterwards the view converges on its last sample, a hair away.
    int frames = 0;
    while (std::fabs(scene->targetScale - scene->contentLayer->getScale()) >= 0.0001f && frames++ < 200) {
        scene->update(testsupport::kFrameSeconds);
        const Vec2 under = scene->contentLayer->convertToNodeSpace(corner);
        EXPECT_NEAR(under.x, canvasPoint.x, 0.01f);
        EXPECT_NEAR(under.y, canvasPoint.y, 0.01f);
    }
    EXPECT_NEAR(scene->contentLayer->getScale(), 1.1f, 1e-3f);
    for (int frame = 0; frame < 100; ++frame) {
        scene->update(testsupport::kFrameSeconds);
    }
    const Vec2 under = scene->contentLayer->convertToNodeSpace(corner);
    EXPECT_NEAR(under.x, canvasPoint.x, 0.5f);
    EXPECT_NEAR(under.y, canvasPoint.y, 0.5f);
}

TEST_F(PointerInputTest, DragPansFromThePressTimeLayerPosition) {
    scene->setViewRect(Rect(-10, -10, 960, 640));  // layer at (10, 10)
    input.touchBegan(0, Vec2(300, 300));
    input.touchMoved(0, Vec2(350, 280));
    input.touchMoved(0, Vec2(400, 260));
    // Moves are measured from the press and do not accumulate: (10, 10) + (100, -40) gives (110,
    // -30). Adding the second offset to the first move's target would give x = 160.
    EXPECT_EQ(scene->targetPosition, Vec2(110, -30));
    input.touchEnded(0, Vec2(400, 260));
    settle();
    EXPECT_NEAR(scene->contentLayer->getPosition().x, 110.0f, 0.01f);
    EXPECT_NEAR(scene->contentLayer->getPosition().y, -30.0f, 0.01f);
}

TEST_F(PointerInputTest, PressAndReleaseWithoutMovementChangesNothing) {
    input.click(Vec2(200, 200));
    EXPECT_EQ(scene->targetPosition, Vec2::ZERO);
    EXPECT_EQ(scene->targetScale, 1.0f);
}

TEST_F(PointerInputTest, DragIsClampedToTheLimit) {
    scene->viewportLimit = std::make_unique<Rect>(Rect(0, 0, 2000, 2000));
    // The layer would go to x = 100; the limit begins at 0, so the target stays at 0.
    input.drag(Vec2(100, 100), Vec2(200, 100));  // would show x = -100
    EXPECT_NEAR(scene->targetPosition.x, 0.0f, 1e-4f);
}

TEST_F(PointerInputTest, PinchScalesWithTheFingersDistanceAboutTheirMidpoint) {
    input.touchBegan(1, Vec2(380, 320));
    input.touchBegan(2, Vec2(580, 320));
    // Fixed when the second finger lands. Later moves divide by it: 400 / 200 = 2.
    EXPECT_FLOAT_EQ(scene->pinchStartDistance, 200.0f);
    input.touchesMoved(1, Vec2(280, 320), 2, Vec2(680, 320));
    EXPECT_FLOAT_EQ(scene->targetScale, 2.0f);
    EXPECT_EQ(scene->zoomFocus, Vec2(480, 320));
    EXPECT_EQ(scene->targetPosition, Vec2::ZERO) << "a pinch must not pan";
}

TEST_F(PointerInputTest, PinchMoveWithOneFingerUsesTheOtherFingersLastLocation) {
    input.touchBegan(1, Vec2(380, 320));
    input.touchBegan(2, Vec2(580, 320));
    // Finger 1 still counts at x = 380, so the distance is 400 and the midpoint moves to 580.
    input.touchMoved(2, Vec2(780, 320));
    EXPECT_FLOAT_EQ(scene->targetScale, 2.0f);
    EXPECT_EQ(scene->zoomFocus, Vec2(580, 320));
}

TEST_F(PointerInputTest, ThirdFingerPansAndLiftingItResumesThePinch) {
    input.touchBegan(1, Vec2(380, 320));
    input.touchBegan(2, Vec2(580, 320));
    input.touchBegan(3, Vec2(100, 100));
    input.touchMoved(3, Vec2(150, 100));
    EXPECT_EQ(scene->targetPosition, Vec2(50, 0));
    EXPECT_FLOAT_EQ(scene->targetScale, 1.0f);
    input.touchEnded(3, Vec2(150, 100));
    // The pinch goes on from the distance of 200 and scale 1 it began with, so the third finger's
    // pan leaves no trace in the result.
    input.touchesMoved(1, Vec2(280, 320), 2, Vec2(680, 320));
    EXPECT_FLOAT_EQ(scene->targetScale, 2.0f);
}

TEST_F(PointerInputTest, CancelledTouchEndsLikeAnEndedOne) {
    input.touchBegan(1, Vec2(380, 320));
    input.touchCancelled(1, Vec2(380, 320));
    // A finger left behind here would make the next two touches count as three, and three fingers
    // pan instead of pinching.
    EXPECT_TRUE(scene->activeTouches.empty());
    input.touchBegan(1, Vec2(380, 320));
    input.touchBegan(2, Vec2(580, 320));
    EXPECT_EQ(scene->activeTouches.size(), 2u);
    EXPECT_FLOAT_EQ(scene->pinchStartDistance, 200.0f);
}

TEST_F(PointerInputTest, CursorSpriteFollowsTheMouseOnlyWhenEnabled) {
    const unsigned char pixel[4] = {255, 255, 255, 255};
    auto* cursor = engine::Sprite::createWithTexture(engine::Texture2D::createWithPixels(pixel, 1, 1));
    ASSERT_NE(cursor, nullptr);
    scene->cursorSprite = cursor;
    scene->addChild(cursor, 200);
    input.mouseMove(Vec2(12, 34));
    EXPECT_EQ(cursor->getPosition(), Vec2::ZERO);
    scene->cursorEnabled = true;
    // The same position as before, so the only difference is the flag.
    input.mouseMove(Vec2(12, 34));
    EXPECT_EQ(cursor->getPosition(), Vec2(12, 34));
    input.mouseMove(Vec2(959, 1));
    EXPECT_EQ(cursor->getPosition(), Vec2(959, 1));
}

}  // namespace
