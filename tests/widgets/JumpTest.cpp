/*
 * Drives a jump with injected touches on a headless director and checks what a tap does:
 * highlight, glide to the target view, then opening a screen. The fixture writes two image files,
 * runs one scene and places the jump on it; a tap sets the scene's desired view and queues a task,
 * and stepping frames lets the glide finish and the task run. Later tests pop the opened screen to
 * check where the view comes to rest. Window points equal canvas points only until a test changes
 * the view, so touch positions must be worked out again after that.
 */
#include <ostream>
#include "widgets/Jump.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "navigation/Navigate2D.h"
#include "navigation/Tolerance.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/TestImages.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using velnorzui::Navigate2D;
using velnorzui::widgets::Jump;

// The jump sits at the window's centre on a canvas seen at scale 1, so window points and canvas
// points coincide; its normal image is 100 x 60, so it covers x 430..530 and y 290..350 at scale 1.
const Vec2 kJumpPosition(480.0f, 320.0f);
// The tap table relies on this size: half of it, 50 x 30, is the edge its press and release
// offsets are measured against, so a new size needs new offsets there.
constexpr int kImageWidth = 100;
constexpr int kImageHeight = 60;
// Near the start view, so a glide there takes a few dozen frames and barely moves the jump.
const Rect kTargetView(12.0f, 8.0f, 960.0f, 640.0f);
// A bound on the wait, so a view that never settles fails the test instead of hanging it.
constexpr int kSettleFrameCap = 2000;
// Enough frames at 1/60 s for a 0.25 s fade to finish.
constexpr int kFadeFrames = 20;

class JumpTest : public testsupport::HeadlessDirectorTest {
  protected:
    // The image files must exist before placeJump() hands their paths to a jump, and the one frame
    // lets the scene take a turn of the main loop before touches arrive.
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        normalPath = files.write("normal.png", encodeImage(ImageFileType::PNG, kImageWidth, kImageHeight,
                                                           solidRgba(kImageWidth, kImageHeight, 0, 0, 255)));
        selectedPath =
            files.write("selected.png", encodeImage(ImageFileType::PNG, kImageWidth, kImageHeight,
                                                    solidRgba(kImageWidth, kImageHeight, 255, 255, 0)));
        scene = Navigate2D::create();
        director()->runWithScene(scene);
        stepFrames(1);
    }

    // The scale enlarges the image on screen and with it the hit area: at 2 the jump covers 200 x
    // 120 window points. Without a screen the creator stays unset, so a tap has only the glide to
    // do.
    Jump* placeJump(float scale = 1.0f, bool withScreen = true) {
        Jump* jump = Jump::create();
        jump->setPosition(kJumpPosition);
        jump->setScale(scale);
        velnorzui::attachWidget(jump, scene);
        jump->setNormalImage(normalPath);
        jump->setSelectedImage(selectedPath);
        jump->_targetView = kTargetView;
        if (withScreen) {
            // Counts each call, so a test can tell an opening that has not come yet from one that
            // came twice.
            jump->_screenCreator = [this]() -> engine::Scene* {
                ++opened;
                Navigate2D* next = Navigate2D::create();
                openedScenes.push_back(next);
                return next;
            };
        }
        return jump;
    }

    // Press and release come with no frame between them, so the canvas cannot move during the tap.
    void tap(const Vec2& press, const Vec2& release) {
        input.touchBegan(0, press);
        input.touchEnded(0, release);
    }

    // Steps until the scene's queued tasks have run; false if they never do.
    bool settle() {
        return settleWhen(
            [this] {
                // An empty queue alone would also hold when no tap was taken, so the view must
                // have reached the target too. Both are read from the jump's own scene, which
                // still answers when an opened screen covers it.
                return scene->pendingTaskCount() == 0 &&
                       velnorzui::rectsNear(1.0f, scene->getViewRect(), kTargetView);
            },
            kSettleFrameCap);
    }

    testsupport::TemporaryDirectory files;
    testsupport::InputInjector input;
    std::string normalPath;
    std::string selectedPath;
    // The scene that placeJump() and settle() work on; a test that swaps the running scene must
    // set this as well.
    Navigate2D* scene = nullptr;
    int opened = 0;
    // In the order of opening, which the tests compare with the order on the director's scene
    // stack.
    std::vector<Navigate2D*> openedScenes;
};

// No frame is stepped before the checks: a local file must give its sprite within the setter
// itself.
TEST_F(JumpTest, LocalImagesAreCentredWithTheHighlightHiddenAbove) {
    Jump* jump = placeJump();
    ASSERT_NE(jump->normalSprite(), nullptr);
    ASSERT_NE(jump->selectedSprite(), nullptr);
    EXPECT_EQ(jump->normalSprite()->getPosition(), Vec2::ZERO);
    EXPECT_EQ(jump->selectedSprite()->getPosition(), Vec2::ZERO);
    EXPECT_EQ(jump->normalSprite()->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(jump->normalSprite()->getLocalZOrder(), 1);
    EXPECT_EQ(jump->selectedSprite()->getLocalZOrder(), 2);
    EXPECT_EQ(jump->normalSprite()->getOpacity(), 255);
    EXPECT_EQ(jump->selectedSprite()->getOpacity(), 0);
    // Half of 100 x 60 lies on each side of the jump's origin, hence the corner at (-50, -30).
    EXPECT_EQ(jump->normalSprite()->getBoundingBox(), Rect(-50.0f, -30.0f, 100.0f, 60.0f));
}

TEST_F(JumpTest, MissingLocalImageLeavesTheJumpWithoutHitArea) {
    Jump* jump = Jump::create();
    jump->setPosition(kJumpPosition);
    velnorzui::attachWidget(jump, scene);
    jump->setNormalImage(files.path() + "/no-such-image.png");
    // Gives a wrongly accepted tap something to show: it would make this the scene's desired view.
    jump->_targetView = kTargetView;
    EXPECT_EQ(jump->normalSprite(), nullptr);
    tap(kJumpPosition, kJumpPosition);
    EXPECT_FALSE(jump->isPressed());
    EXPECT_NE(scene->desiredViewRect, kTargetView);
}

// One press and release with the outcome of each: `highlights` is judged after the press, `taps`
// after the release. The offsets are window points and are not multiplied by the scale.
struct TapCase {
    const char* name;
    float scale;
    Vec2 pressOffset;    // window points from the jump's centre
    Vec2 releaseOffset;  // window points from the jump's centre
    bool highlights;
    bool taps;
};

// Test listings show the case by its name.
void PrintTo(const TapCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The tolerance is 5.0 jump units, so 5.0 times the jump's scale on screen (the zoom is 1).
const TapCase kTapCases[] = {
    {"release 4.9 away on both axes", 1.0f, {0.0f, 0.0f}, {4.9f, 4.9f}, true, true},
    {"release 4.9 away the other way", 1.0f, {0.0f, 0.0f}, {-4.9f, -4.9f}, true, true},
    {"release 5.0 away on x", 1.0f, {0.0f, 0.0f}, {5.0f, 0.0f}, true, false},
    {"release 5.0 away on y", 1.0f, {0.0f, 0.0f}, {0.0f, -5.0f}, true, false},
    {"scaled twice: 9.8 points is 4.9 units", 2.0f, {0.0f, 0.0f}, {9.8f, -9.8f}, true, true},
    {"scaled twice: 10 points is 5.0 units", 2.0f, {0.0f, 0.0f}, {10.0f, 0.0f}, true, false},
    {"press on the edge, release just outside", 1.0f, {48.0f, 0.0f}, {52.0f, 0.0f}, true, false},
    {"press just outside, release inside", 1.0f, {52.0f, 0.0f}, {48.0f, 0.0f}, false, false},
    {"press and release on the corner", 1.0f, {50.0f, 30.0f}, {50.0f, 30.0f}, true, true},
};

// A separate fixture, so the table's cases get JumpTest's helpers while the plain tests still run
// once each.
class JumpTapTest : public JumpTest, public ::testing::WithParamInterface<TapCase> {};

// At scale 2, 9.8 points are 9.8 / 2 = 4.9 units and tap, while 10 points are exactly 5.0 and do
// not. Each axis is judged alone: (4.9, 4.9) is about 6.9 long and still taps. Nearness is not
// enough either: from 48 to 52 is only 4 units, but 52 lies beyond the image's edge at 50.
TEST_P(JumpTapTest, TapNeedsPressAndReleaseOnTheImageWithinTolerance) {
    const TapCase& c = GetParam();
    Jump* jump = placeJump(c.scale);
    input.touchBegan(0, kJumpPosition + c.pressOffset);
    EXPECT_EQ(jump->isPressed(), c.highlights);
    // A fade of 0.25 s is 15 frames at 1/60 s, so five are left to spare.
    stepFrames(kFadeFrames);
    EXPECT_EQ(jump->selectedSprite()->getOpacity(), c.highlights ? 255 : 0);

    input.touchEnded(0, kJumpPosition + c.releaseOffset);
    EXPECT_FALSE(jump->isPressed());
    // Read before the next frame: the release itself must set the desired view and queue the task.
    EXPECT_EQ(scene->desiredViewRect == kTargetView, c.taps);
    EXPECT_EQ(scene->pendingTaskCount(), c.taps ? 1u : 0u);
    // The highlight has to fade out after a refused tap as well as after an accepted one.
    stepFrames(kFadeFrames);
    EXPECT_EQ(jump->selectedSprite()->getOpacity(), 0);
}

INSTANTIATE_TEST_SUITE_P(ToleranceTable, JumpTapTest, ::testing::ValuesIn(kTapCases),
                         [](const ::testing::TestParamInfo<TapCase>& caseInfo) {
                             // GoogleTest accepts only letters, digits and underscores in a case
                             // name, and the names must be unique. "release 5.0 away on x" becomes
                             // "release_5_0_away_on_x", so two names that differ only in
                             // punctuation would clash.
                             std::string name;
                             for (const char* p = caseInfo.param.name; *p != '\0'; ++p) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
                             }
                             return name;
                         });

// A drag that starts on the jump moves the canvas with the finger; on a busy machine the canvas
// may have caught up with the finger by the release, so the finger ends over the point of the jump
// it pressed. It moved on the window all the same: no tap.
TEST_F(JumpTest, ADragThatCarriedTheJumpAlongUnderTheFingerIsNoTap) {
    Jump* jump = placeJump();
    const Vec2 shift(120.0f, -70.0f);
    input.touchBegan(0, kJumpPosition);
    EXPECT_TRUE(jump->isPressed());
    // The canvas moves by the same shift as the finger, so the release falls on the very point of
    // the jump that was pressed. Only the distance on the window, 120 by 70 points, tells this
    // from a tap.
    scene->contentLayer->setPosition(scene->contentLayer->getPosition() + shift);
    input.touchEnded(0, kJumpPosition + shift);
    EXPECT_FALSE(jump->isPressed());
    EXPECT_NE(scene->desiredViewRect, kTargetView);
    EXPECT_EQ(scene->pendingTaskCount(), 0u);
}

TEST_F(JumpTest, TapGlidesFirstAndOpensTheScreenOnceTheViewHasSettled) {
    placeJump();
    tap(kJumpPosition, kJumpPosition);
    // Far fewer frames than the glide needs, so an opening by now would have come too early.
    stepFrames(3);
    EXPECT_EQ(opened, 0) << "the screen opens only after the glide";
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    EXPECT_EQ(director()->getRunningScene(), openedScenes.at(0));
    EXPECT_EQ(director()->getSceneAt(0), scene) << "the jump's screen stays underneath";
}

// Seen at half size from below and left of the start, the jump is at window point (290, 185).
const Rect kPreTapView(-100.0f, -50.0f, 1920.0f, 1280.0f);
const Vec2 kJumpInPreTapView(290.0f, 185.0f);

TEST_F(JumpTest, ClosingTheOpenedScreenGlidesBackToTheViewBeforeTheTapUnlessTheJumpIsNotSeamless) {
    const struct {
        const char* name;
        bool seamless;
        Rect viewAfterBack;
    } cases[] = {{"seamless", true, kPreTapView}, {"not seamless", false, kTargetView}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A screen of its own for each case: a widget lives as long as its screen.
        scene = Navigate2D::create();
        // Replacing keeps the stack one scene deep, so the opened screen makes it two in both
        // cases.
        director()->replaceScene(scene);
        stepFrames(1);
        Jump* jump = placeJump(1.0f);
        jump->_seamless = c.seamless;
        // Must come before the tap, since this is the view the seamless case has to return to.
        scene->setViewRect(kPreTapView);
        tap(kJumpInPreTapView, kJumpInPreTapView);
        ASSERT_TRUE(settle());
        ASSERT_EQ(director()->getSceneStackSize(), 2u);
        director()->popScene();
        ASSERT_TRUE(settleWhen(
            [&] {
                return director()->getRunningScene() == scene &&
                       velnorzui::rectsNear(1.0f, scene->getViewRect(), c.viewAfterBack);
            },
            kSettleFrameCap));
        // In the case that is not seamless the view is already right when the scene comes back, so
        // the wait above ends at once. These frames would let a glide back show itself.
        stepFrames(kFadeFrames);
        EXPECT_TRUE(velnorzui::rectsNear(1.0f, scene->getViewRect(), c.viewAfterBack));
        EXPECT_FALSE(scene->isGlidingBack());
    }
}

TEST_F(JumpTest, APressRightAfterBackDoesNotTapTheJumpJustLeft) {
    Jump* jump = placeJump(1.0f);
    scene->setViewRect(kPreTapView);
    tap(kJumpInPreTapView, kJumpInPreTapView);
    ASSERT_TRUE(settle());
    director()->popScene();
    stepFrames(2);
    ASSERT_TRUE(scene->isGlidingBack());
    // The canvas is moving, so the jump's window point has to be taken from the layer as it stands
    // now.
    const Vec2 jumpNow = scene->contentLayer->convertToWorldSpace(kJumpPosition);
    tap(jumpNow, jumpNow);
    EXPECT_FALSE(jump->isPressed());
    ASSERT_TRUE(settleWhen([&] { return !scene->isGlidingBack(); }, kSettleFrameCap));
    // A tap accepted during the glide would have opened a second screen and drawn the view to the
    // target again.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(velnorzui::rectsNear(1.0f, scene->getViewRect(), kPreTapView));
    // Once back, the jump taps as before.
    tap(kJumpInPreTapView, kJumpInPreTapView);
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened, 2);
}

TEST_F(JumpTest, AScreenThatNeverOpenedBringsNoGlideBackOnceTheUserHasMovedOn) {
    Jump* jump = placeJump(1.0f);
    // The task still runs and leaves the queue, so settle() succeeds although nothing is pushed.
    jump->_screenCreator = [] { return static_cast<engine::Scene*>(nullptr); };
    scene->setViewRect(kPreTapView);
    tap(kJumpInPreTapView, kJumpInPreTapView);
    ASSERT_TRUE(settle());
    ASSERT_EQ(director()->getSceneStackSize(), 1u);
    // The user's own move away from the target, after which the view from before the tap must no
    // longer count.
    scene->runKeyCommand(velnorzui::KeyCommand::PanRight);
    ASSERT_TRUE(settleWhen([&] { return !velnorzui::rectsNear(1.0f, scene->getViewRect(), kTargetView); },
                           kSettleFrameCap));
    stepFrames(kFadeFrames * 5);
    const Rect moved = scene->getViewRect();
    // Pushed by the test and not by the jump: returning from it must not bring the old view back.
    director()->pushScene(Navigate2D::create());
    stepFrames(2);
    director()->popScene();
    stepFrames(kFadeFrames * 5);
    EXPECT_EQ(director()->getRunningScene(), scene);
    EXPECT_TRUE(velnorzui::rectsNear(0.5f, scene->getViewRect(), moved));
}

TEST_F(JumpTest, JumpWithoutScreenOnlyGlides) {
    placeJump(1.0f, false);
    tap(kJumpPosition, kJumpPosition);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(velnorzui::rectsNear(1.0f, scene->getViewRect(), kTargetView));
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_EQ(director()->getRunningScene(), scene);
}

TEST_F(JumpTest, TwoTapsBeforeTheViewSettlesOpenTwoScreens) {
    placeJump();
    tap(kJumpPosition, kJumpPosition);
    stepFrames(1);
    // The target is only 12 by 8 points away, so after one frame the same window point still hits
    // the jump.
    tap(kJumpPosition, kJumpPosition);
    EXPECT_EQ(scene->pendingTaskCount(), 2u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened, 2);
    ASSERT_EQ(director()->getSceneStackSize(), 3u);
    EXPECT_EQ(director()->getSceneAt(1), openedScenes.at(0));
    EXPECT_EQ(director()->getSceneAt(2), openedScenes.at(1));
}

TEST_F(JumpTest, LatestTouchBeganIsTheTapStartForEveryFinger) {
    Jump* jump = placeJump();
    input.touchBegan(0, kJumpPosition);
    // 200 points to the right is well past the image's edge at 50, yet this touch replaces the
    // start the first finger set.
    input.touchBegan(1, kJumpPosition + Vec2(200.0f, 0.0f));
    EXPECT_TRUE(jump->isPressed()) << "a touch off the image leaves the press state alone";
    // The first finger lifts where it went down, but the start is now the second finger's.
    input.touchEnded(0, kJumpPosition);
    EXPECT_FALSE(jump->isPressed());
    EXPECT_NE(scene->desiredViewRect, kTargetView);
    // This finger ends where it began, but off the image and with the press already cleared, so
    // nothing is queued.
    input.touchEnded(1, kJumpPosition + Vec2(200.0f, 0.0f));
    EXPECT_EQ(scene->pendingTaskCount(), 0u);
}

TEST_F(JumpTest, TouchesAreNotSwallowedSoTheCanvasStillPans) {
    placeJump();
    input.drag(kJumpPosition, kJumpPosition + Vec2(-100.0f, 0.0f));
    stepFrames(200);
    // The canvas starts at 0 and is dragged 100 points left, so 10 are allowed for what is left of
    // the motion.
    EXPECT_LT(scene->contentLayer->getPositionX(), -90.0f);
    EXPECT_EQ(opened, 0);
}

TEST_F(JumpTest, AJumpAwayFromTheViewStopsListeningToTouchesUntilItComesBack) {
    Jump* jump = placeJump();
    stepFrames(1);
    engine::EventDispatcher* dispatcher = director()->getEventDispatcher();
    // Taken after a frame with the jump in view, so its listener is part of the count.
    const std::size_t listening = dispatcher->listenerCount();

    scene->setViewRect(Rect(9000.0f, 0.0f, 960.0f, 640.0f));
    stepFrames(1);
    EXPECT_EQ(dispatcher->listenerCount(), listening - 1);

    scene->setViewRect(Rect(0.0f, 0.0f, 960.0f, 640.0f));
    stepFrames(1);
    EXPECT_EQ(dispatcher->listenerCount(), listening);
    // An equal count does not prove that the jump hears touches again; the tap does.
    tap(kJumpPosition, kJumpPosition);
    EXPECT_EQ(scene->desiredViewRect, kTargetView) << "the jump still answers a tap";
    EXPECT_FALSE(jump->isPressed());
}

TEST_F(JumpTest, APressedJumpThatGoesAwayHearsTheEndOfItsTouch) {
    Jump* jump = placeJump();
    stepFrames(1);
    engine::EventDispatcher* dispatcher = director()->getEventDispatcher();
    const std::size_t listening = dispatcher->listenerCount();
    input.touchBegan(0, kJumpPosition);
    ASSERT_TRUE(jump->isPressed());

    scene->setViewRect(Rect(9000.0f, 0.0f, 960.0f, 640.0f));
    stepFrames(1);
    // The pressed jump keeps its listener while out of view. Dropping it here would lose the end
    // of the touch and leave the jump pressed.
    EXPECT_EQ(dispatcher->listenerCount(), listening);
    input.touchEnded(0, kJumpPosition);
    EXPECT_FALSE(jump->isPressed());
    // No frame is stepped after the release, so the listener must go while the end of the touch is
    // handled.
    EXPECT_EQ(dispatcher->listenerCount(), listening - 1);
}

}  // namespace
