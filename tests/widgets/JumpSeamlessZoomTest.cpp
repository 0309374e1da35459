// Zooming through a jump into the screen it opens and back out, as the wheel does it: the preview
// in the target rectangle, the hand-over of the view to the entered screen and back, and the
// jumps that keep the plain tap.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/WidgetRegistration.h"
#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "navigation/ScreenMapping.h"
#include "navigation/SeamlessZoom.h"
#include "screens/ScreenDocuments.h"
#include "support/InputInjector.h"
#include "support/NetworkScreenTest.h"
#include "support/TestImages.h"
#include "support/WheelSteps.h"
#include "widgets/Jump.h"

namespace {

using engine::Rect;
using engine::Vec2;
using velnorzui::JumpPreview;
using velnorzui::Navigate2D;
using velnorzui::ScreenDocuments;
using velnorzui::ScreenMapping;
using velnorzui::widgets::Jump;

// The window's centre, where the target rectangle's centre lies: zooming about it stays on it.
const Vec2 kCentre(480.0f, 320.0f);
// An eighth of the window in each direction: fitted, the view is 8 times closer than at first.
const Rect kTarget(420.0f, 280.0f, 120.0f, 80.0f);
constexpr const char* kFeed = R"({"background_color": {"r": 10, "g": 20, "b": 30},
    "viewport": {"x": 0, "y": 0, "width": 3000, "height": 2000}})";

void expectRectNear(const Rect& actual, const Rect& expected) {
    const float tolerance = 1e-3f * expected.size.width;
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

class JumpSeamlessZoomTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        velnorzui::registerWidgetFactories();
        server.serve("/feed.json", kFeed, "application/json");
        home = runFreshScene(true);
    }

    Jump* placeJump(bool seamless = true) {
        Jump* jump = Jump::create();
        jump->setPosition(kCentre);
        velnorzui::attachWidget(jump, home);
        jump->_targetView = kTarget;
        jump->_seamless = seamless;
        jump->_screenCreator = [this]() -> engine::Scene* {
            ++plainOpens;
            return nullptr;
        };
        const std::string url = server.url("/feed.json");
        jump->setTargetDocument([url] { return url; });
        // As the pointer coming over the jump would.
        ScreenDocuments::shared().prefetch(url);
        EXPECT_TRUE(stepFramesUntil([url] { return ScreenDocuments::shared().kept(url) != nullptr; }));
        return jump;
    }

    Navigate2D* running() const { return dynamic_cast<Navigate2D*>(director()->getRunningScene()); }

    // Wheel steps about the window's centre until `done`, each given frames to come to rest.
    bool wheelUntil(bool in, const std::function<bool()>& done, int steps = 60) {
        return testsupport::wheelUntil(input, kCentre, in, done, steps);
    }

    // Wheel steps in until the target is past the zoom from which a preview fades in.
    void wheelPastTheFadeStart() {
        const engine::Size window = director()->getVisibleSize();
        ASSERT_TRUE(wheelUntil(true, [this, window] {
            return velnorzui::zoomOnto(kTarget, home->shownViewRect(), window) >=
                   velnorzui::kPreviewFadeStartZoom;
        }));
        ASSERT_TRUE(stepFramesUntil(
            [this] { return std::fabs(home->targetScale - home->contentLayer->getScale()) < 1e-4f; }));
    }

    testsupport::InputInjector input;
    Navigate2D* home = nullptr;
    int plainOpens = 0;
};

TEST_F(JumpSeamlessZoomTest, WheelShowsThePreviewEntersTheScreenWithoutACutAndLeavesItAgain) {
    Jump* jump = placeJump();
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    EXPECT_GE(velnorzui::zoomOnto(kTarget, home->shownViewRect(), director()->getVisibleSize()),
              velnorzui::kPreviewZoom)
        << "the preview waits for the target to fill a quarter of the window";
    EXPECT_LT(velnorzui::zoomOnto(kTarget, home->shownViewRect(), director()->getVisibleSize()), 0.6f);
    ASSERT_EQ(jump->preview()->state(), JumpPreview::State::Previewing);
    Navigate2D* feed = jump->preview()->child();
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_EQ(feed->screenPath, server.url("/feed.json"));

    // The frame of the hand-over: the entered screen's view is the image of the parent's.
    ASSERT_TRUE(wheelUntil(true, [this, feed] { return running() == feed; }));
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    EXPECT_EQ(plainOpens, 0) << "entered by the wheel, not opened by a tap";
    EXPECT_TRUE(velnorzui::entersTarget(kTarget, home->shownViewRect()));
    const std::optional<ScreenMapping> mapping =
        ScreenMapping::between(kTarget, feed->initialViewRect, director()->getVisibleSize());
    ASSERT_TRUE(mapping.has_value());
    expectRectNear(feed->shownViewRect(), mapping->toChild(home->shownViewRect()));
    EXPECT_EQ(jump->preview()->state(), JumpPreview::State::Entered);

    // Out again: the parent takes the view back once the feed's initial view fills less than
    // about half the window, and shows the feed through the jump.
    ASSERT_TRUE(wheelUntil(false, [this] { return running() == home; }));
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_LT(velnorzui::zoomOnto(feed->initialViewRect, feed->shownViewRect(), director()->getVisibleSize()),
              velnorzui::kLeaveZoom);
    expectRectNear(home->shownViewRect(), mapping->toParent(feed->shownViewRect()));
    ASSERT_NE(jump->preview(), nullptr);
    EXPECT_EQ(jump->preview()->state(), JumpPreview::State::Previewing);
    EXPECT_EQ(jump->preview()->child(), feed) << "the same screen, its pictures with it";

    // Further out the preview is released.
    ASSERT_TRUE(wheelUntil(false, [jump] { return jump->preview() == nullptr; }));
    EXPECT_EQ(home->portalCount(), 0u);
}

// Frames until the entered or left screen's toolbar has done fading.
int framesUntilTheChromeRests(Navigate2D* screen) {
    int frames = 0;
    while (screen->chromeFade->isFading() && frames < 600) {
        engine::Director::getInstance()->mainLoop(testsupport::kFrameSeconds);
        ++frames;
    }
    return frames;
}

TEST_F(JumpSeamlessZoomTest, TheToolbarFadesInAfterEnteringByTheWheelAndOutOverTheParentAfterLeaving) {
    Jump* jump = placeJump();
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    Navigate2D* feed = jump->preview()->child();
    ASSERT_NE(feed->chromeFade, nullptr) << "a screen from a document has a toolbar";
    ASSERT_EQ(home->chromeFade, nullptr) << "this home screen has none";

    // The hand-over frame shows no more toolbar than the home screen did; a quarter second on it is all
    // there.
    ASSERT_TRUE(wheelUntil(true, [this, feed] { return running() == feed; }));
    EXPECT_FLOAT_EQ(feed->chromeOpacity(), 0.0f);
    EXPECT_TRUE(feed->chromeFade->isFading());
    EXPECT_NEAR(framesUntilTheChromeRests(feed), 16, 1);
    EXPECT_FLOAT_EQ(feed->chromeOpacity(), 1.0f);

    // Left by zooming out: the frame of leaving still shows the toolbar, which then fades out.
    ASSERT_TRUE(wheelUntil(false, [this] { return running() == home; }));
    EXPECT_FLOAT_EQ(feed->chromeOpacity(), 1.0f);
    EXPECT_TRUE(feed->chromeFade->isFading());
    EXPECT_NEAR(framesUntilTheChromeRests(feed), 16, 1) << "the home screen's frames move the fade on";
    EXPECT_FLOAT_EQ(feed->chromeOpacity(), 0.0f);

    // Entered again, it fades in again.
    ASSERT_TRUE(wheelUntil(true, [this, feed] { return running() == feed; }));
    EXPECT_FLOAT_EQ(feed->chromeOpacity(), 0.0f);
}

TEST_F(JumpSeamlessZoomTest, AHalfFadedBackButtonGoesBackAsAnOpaqueOneDoes) {
    Jump* jump = placeJump();
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    Navigate2D* feed = jump->preview()->child();
    ASSERT_TRUE(wheelUntil(true, [this, feed] { return running() == feed; }));
    stepFrames(6);
    ASSERT_GT(feed->chromeOpacity(), 0.2f);
    ASSERT_LT(feed->chromeOpacity(), 0.8f);
    input.click(Vec2(64, 608));
    ASSERT_TRUE(stepFramesUntil([this] { return running() == home; }));
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(JumpSeamlessZoomTest, ZoomingOnGoesOnInTheEnteredScreen) {
    Jump* jump = placeJump();
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    Navigate2D* feed = jump->preview()->child();
    // Many steps at once: the hand-over comes while the zoom is still on its way.
    for (int step = 0; step < 30; ++step) {
        input.wheel(-1.0f, kCentre);
    }
    ASSERT_TRUE(stepFramesUntil([this, feed] { return running() == feed; }));
    EXPECT_GT(feed->targetScale, feed->contentLayer->getScale() * 1.5f) << "the rest of the zoom goes on";
    const float scale = feed->contentLayer->getScale();
    stepFrames(3);
    EXPECT_GT(feed->contentLayer->getScale(), scale);
}

TEST_F(JumpSeamlessZoomTest, BackFromAnEnteredScreenGlidesTheParentToWhereItWasBeforeThePreview) {
    Jump* jump = placeJump();
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    Navigate2D* feed = jump->preview()->child();
    ASSERT_TRUE(wheelUntil(true, [this, feed] { return running() == feed; }));
    director()->popScene();
    ASSERT_TRUE(stepFramesUntil([this] { return running() == home && home->isGlidingBack(); }));
    ASSERT_TRUE(stepFramesUntil([this] { return !home->isGlidingBack(); }));
    EXPECT_LT(velnorzui::zoomOnto(kTarget, home->shownViewRect(), director()->getVisibleSize()), 0.6f);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(JumpSeamlessZoomTest, AJumpThatIsNotSeamlessShowsNoPreviewAndIsNotEnteredByTheWheel) {
    Jump* jump = placeJump(false);
    EXPECT_FALSE(wheelUntil(
        true, [this, jump] { return jump->preview() != nullptr || running() != home; }, 40));
    EXPECT_GT(velnorzui::zoomOnto(kTarget, home->shownViewRect(), director()->getVisibleSize()), 2.0f)
        << "zoomed far into the target";
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_EQ(home->portalCount(), 0u);
}

TEST_F(JumpSeamlessZoomTest, ATappedScreenIsLeftByZoomingOut) {
    Jump* jump = placeJump();
    // The tap on a jump without its picture: as Enter on the focused jump does.
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    Navigate2D* feed = jump->preview()->child();
    jump->_targetView = kTarget;
    home->animateToViewRect(kTarget);
    ASSERT_TRUE(stepFramesUntil([this, feed] { return running() == feed; }));
    ASSERT_TRUE(wheelUntil(false, [this] { return running() == home; }));
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(JumpSeamlessZoomTest, AScreenEnteredAtTheEndOfATapsGlideShowsItsToolbarAtOnce) {
    const std::vector<std::uint8_t> png = testsupport::encodeImage(
        testsupport::ImageFileType::PNG, 100, 60, testsupport::solidRgba(100, 60, 90, 90, 90));
    server.serve("/jump.png", std::string(png.begin(), png.end()), "image/png");
    Jump* jump = placeJump();
    jump->setNormalImage(server.url("/jump.png"));
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    wheelPastTheFadeStart();
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->preview()->opacity() >= 1.0f; }));
    Navigate2D* feed = jump->preview()->child();
    input.click(kCentre);
    ASSERT_TRUE(stepFramesUntil([this, feed] { return running() == feed; }));
    EXPECT_FLOAT_EQ(feed->chromeOpacity(), 1.0f);
    EXPECT_FALSE(feed->chromeFade->isFading());
    EXPECT_EQ(plainOpens, 0) << "the tap's glide entered the screen seen through the jump";
}

// The feed shows one picture at the centre of its first view, which the server holds back.
TEST_F(JumpSeamlessZoomTest, ThePreviewWaitsForItsPictureAndThenFadesInOverAQuarterSecond) {
    server.serve("/picture-feed.json",
                 R"({"viewport": {"x": 0, "y": 0, "width": 960, "height": 640}, "widgets": [
                     {"widget": "image", "x": 480, "y": 320, "images": [
                       {"target_scale": 1, "image_path": ")" +
                     server.url("/picture.png") + R"("}]}]})",
                 "application/json");
    const std::vector<std::uint8_t> png = testsupport::encodeImage(
        testsupport::ImageFileType::PNG, 40, 30, testsupport::solidRgba(40, 30, 200, 90, 40));
    server.serve("/picture.png", std::string(png.begin(), png.end()), "image/png");
    server.hold("/picture.png");
    Jump* jump = placeJump();
    const std::string url = server.url("/picture-feed.json");
    jump->setTargetDocument([url] { return url; });
    ScreenDocuments::shared().prefetch(url);
    ASSERT_TRUE(stepFramesUntil([url] { return ScreenDocuments::shared().kept(url) != nullptr; }));

    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    wheelPastTheFadeStart();
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/picture.png") > 0; }));
    stepFrames(30);
    EXPECT_FLOAT_EQ(jump->preview()->opacity(), 0.0f)
        << "the jump's own picture stays while the preview's is held";

    server.release("/picture.png");
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->preview()->opacity() > 0.0f; }));
    EXPECT_LT(velnorzui::zoomOnto(kTarget, home->shownViewRect(), director()->getVisibleSize()), 0.9f)
        << "shown from about a quarter of the window, not only at the target";
    int frames = 1;
    while (jump->preview()->opacity() < 1.0f && frames < 600) {
        stepFrames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 15, 1);
    EXPECT_EQ(running(), home) << "fading in enters nothing";
}

}  // namespace
