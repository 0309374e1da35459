/*
 * Checks when a jump whose pictures come over HTTP asks for them, what it shows meanwhile and when
 * it can be pressed. A test server counts requests for each path and can hold an answer back until
 * release, which lets a test look at the jump between the request and the arrival. The normal
 * image is fetched once the jump is near the view; the highlight is fetched only after that image
 * is there and a pointer or press reaches it. Answers are handled as frames are stepped, so a test
 * that expects nothing to happen first waits for earlier fetches and then steps frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "support/InputInjector.h"
#include "support/NetworkScreenTest.h"
#include "support/TestImages.h"
#include "widgets/Jump.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using velnorzui::Navigate2D;
using velnorzui::widgets::Jump;

const Vec2 kJumpPosition(480.0f, 320.0f);
// As large as the window but shifted by (12, 8), so a glide towards it can be told from a view
// that has not moved.
const Rect kTargetView(12.0f, 8.0f, 960.0f, 640.0f);

// The string is built from a range and so keeps the zero bytes of a PNG, at which a C string would
// end.
std::string pngOf(int width, int height, std::uint8_t red) {
    const std::vector<std::uint8_t> file =
        encodeImage(ImageFileType::PNG, width, height, solidRgba(width, height, red, 0, 0));
    return {file.begin(), file.end()};
}

// A jump on a screen that came over HTTP: its image paths are URLs on the test server.
class JumpRemoteTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        server.serve("/normal.png", pngOf(100, 60, 10), "image/png");
        server.serve("/selected.png", pngOf(100, 60, 250), "image/png");
        // Announced as a PNG, so the transfer itself succeeds and the failure comes only when the
        // body is decoded.
        server.serve("/broken.png", "<html>not a picture</html>", "image/png");
        home = runFreshScene(true);
    }

    // The paths are only set here; the requests follow as frames run. A test that wants the normal
    // image kept back therefore calls server.hold() before this.
    Jump* placeJump(Navigate2D* scene, const std::string& normalPath = "/normal.png") {
        Jump* jump = Jump::create();
        jump->setPosition(kJumpPosition);
        velnorzui::attachWidget(jump, scene);
        jump->_targetView = kTargetView;
        jump->_screenCreator = [this]() -> engine::Scene* {
            ++opened;
            return nullptr;
        };
        jump->setNormalImage(server.url(normalPath));
        jump->setSelectedImage(server.url("/selected.png"));
        return jump;
    }

    // Press and release fall on one point with no frame between them, so the glide a tap starts
    // can be read from the screen right after.
    void tap(const Vec2& point) {
        input.touchBegan(0, point);
        input.touchEnded(0, point);
    }

    testsupport::InputInjector input;
    Navigate2D* home = nullptr;
    int opened = 0;
};

TEST_F(JumpRemoteTest, DownloadedImagesStackInRequestOrderWithTheHighlightHidden) {
    // Transfers overlap; this is the order in which the highlight lands above the normal image.
    server.hold("/selected.png");
    Jump* jump = placeJump(home);
    EXPECT_EQ(jump->normalSprite(), nullptr) << "nothing shows while the images are on their way";
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    // The highlight is requested because the pointer comes over the loaded jump. Without this move
    // the wait below would never see a highlight.
    input.mouseMove(kJumpPosition);
    server.release("/selected.png");
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->selectedSprite() != nullptr; }));
    // Just the two sprites are left, so the mark that stood in for the normal image is gone by
    // now.
    ASSERT_EQ(jump->getChildrenCount(), 2u);
    EXPECT_EQ(jump->getChildren()[0], jump->normalSprite());
    EXPECT_EQ(jump->getChildren()[1], jump->selectedSprite());
    // With equal z orders the order among the children decides what is drawn on top, which is why
    // the positions in the list are checked above.
    EXPECT_EQ(jump->normalSprite()->getLocalZOrder(), 0);
    EXPECT_EQ(jump->selectedSprite()->getLocalZOrder(), 0);
    EXPECT_EQ(jump->normalSprite()->getPosition(), Vec2::ZERO);
    EXPECT_EQ(jump->normalSprite()->getOpacity(), 255);
    EXPECT_EQ(jump->selectedSprite()->getOpacity(), 0);
    // The texture is cached under the full URL, not under the path alone.
    EXPECT_EQ(jump->normalSprite()->getTexture(),
              director()->getTextureCache()->getTextureForKey(server.url("/normal.png")));
}

// The one child that is neither image: the soft mark of where the normal image will be.
engine::LayerColor* placeholderOf(const Jump* jump) {
    for (engine::Node* child : jump->getChildren()) {
        if (auto* mark = dynamic_cast<engine::LayerColor*>(child)) {
            return mark;
        }
    }
    return nullptr;
}

TEST_F(JumpRemoteTest, ASoftMarkShowsWhereTheImageWillBeUntilItComes) {
    server.hold("/normal.png");
    Jump* jump = placeJump(home);
    stepFrames(3);
    engine::LayerColor* mark = placeholderOf(jump);
    ASSERT_NE(mark, nullptr);
    // Centred on the jump, most of the view it glides onto, faint.
    const Rect bounds = mark->getBoundingBox();
    // The box is in the jump's own coordinates, where its position is the origin.
    EXPECT_NEAR(bounds.getMidX(), 0.0f, 0.01f);
    EXPECT_NEAR(bounds.getMidY(), 0.0f, 0.01f);
    // 0.7 of the 960 x 640 target is 672 x 448.
    EXPECT_NEAR(bounds.size.width, kTargetView.size.width * 0.7f, 0.01f);
    EXPECT_NEAR(bounds.size.height, kTargetView.size.height * 0.7f, 0.01f);
    EXPECT_LT(mark->getOpacity(), 64);
    server.release("/normal.png");
    EXPECT_TRUE(stepFramesUntil([jump] { return placeholderOf(jump) == nullptr; }));
    EXPECT_NE(jump->normalSprite(), nullptr);
}

TEST_F(JumpRemoteTest, TapWhileTheNormalImageLoadsDoesNothing) {
    server.hold("/normal.png");
    Jump* jump = placeJump(home);
    stepFrames(5);
    // The jump has no picture yet and so no area to hit. The same tap after the release starts the
    // glide, which shows that the point itself was right.
    tap(kJumpPosition);
    EXPECT_FALSE(jump->isPressed());
    EXPECT_NE(home->desiredViewRect, kTargetView);
    EXPECT_EQ(home->pendingTaskCount(), 0u);

    server.release("/normal.png");
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    tap(kJumpPosition);
    EXPECT_EQ(home->desiredViewRect, kTargetView);
    EXPECT_EQ(home->pendingTaskCount(), 1u);
}

TEST_F(JumpRemoteTest, ImageThatDoesNotDecodeLeavesNoHitAreaAndNoHighlightIsFetched) {
    Jump* jump = placeJump(home, "/broken.png");
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/broken.png") == 1; }));
    // The hit only tells that the server got the request. The answer has to be back and handled
    // before the checks for missing sprites mean anything.
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    EXPECT_EQ(jump->normalSprite(), nullptr);
    EXPECT_EQ(jump->selectedSprite(), nullptr);
    EXPECT_EQ(server.hits("/selected.png"), 0) << "a jump that cannot be pressed needs no highlight";
    tap(kJumpPosition);
    EXPECT_FALSE(jump->isPressed());
    EXPECT_EQ(home->pendingTaskCount(), 0u);
}

TEST_F(JumpRemoteTest, ImagesArrivingWhileCoveredShowOnceTheScreenRunsAgain) {
    server.hold("/normal.png");
    Jump* jump = placeJump(home);
    stepFrames(1);  // the screen meets its jump, which asks for its normal image
    Navigate2D* covering = runFreshScene(true);
    server.release("/normal.png");
    ASSERT_TRUE(waitForEarlierFetches());
    // The answer is queued on the screen that asked and is not handled while another screen covers
    // it. The highlight is not requested either, as the normal image has not been shown.
    EXPECT_EQ(home->pendingResponseCount(), 1u) << "the normal image waits on the jump's own screen";
    EXPECT_EQ(covering->pendingResponseCount(), 0u);
    EXPECT_EQ(jump->normalSprite(), nullptr);
    EXPECT_EQ(server.hits("/selected.png"), 0);

    // Uncovering the screen lets it work through its queue, so the image appears without a second
    // request being needed.
    director()->popScene();
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    tap(kJumpPosition);
    EXPECT_EQ(home->desiredViewRect, kTargetView) << "the jump can be pressed after coming back";
}

TEST_F(JumpRemoteTest, ImagesArrivingAfterTheScreenWasDestroyedTouchNothing) {
    // Back while the images are on their way: the screen and its jump are freed first. Run under
    // AddressSanitizer, any touch of them shows.
    server.hold("/normal.png");
    Navigate2D* doomed = runFreshScene(true);
    // Watches are taken while both objects live, since the plain pointers must not be followed
    // once the screen is popped.
    const engine::LifetimeToken::Watch sceneWatch = doomed->lifetime();
    Jump* jump = placeJump(doomed);
    const engine::LifetimeToken::Watch jumpWatch = jump->lifetime();
    // The request must have reached the server before the screen goes, or no answer would be on
    // its way to a freed jump.
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/normal.png") == 1; }));
    director()->popScene();
    stepFrames(2);
    // Drops references still waiting in the pool, which could otherwise keep the screen and its
    // jump alive past the pop.
    engine::AutoreleasePool::getInstance()->clear();
    // Both must be gone before the answer is released; if either still lived, the rest would not
    // test a late arrival.
    ASSERT_TRUE(sceneWatch.expired());
    ASSERT_TRUE(jumpWatch.expired());

    server.release("/normal.png");
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    // The late answer is not handed on to the screen underneath.
    EXPECT_EQ(home->pendingResponseCount(), 0u);
    EXPECT_EQ(director()->getRunningScene(), home);
    EXPECT_EQ(server.hits("/selected.png"), 0);
}

TEST_F(JumpRemoteTest, TheHighlightIsFetchedOnceWhenThePointerFirstComesOverTheLoadedJump) {
    server.hold("/normal.png");
    Jump* jump = placeJump(home);
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/normal.png") == 1; }));
    input.mouseMove(kJumpPosition);
    stepFrames(5);
    EXPECT_EQ(server.hits("/selected.png"), 0) << "over a jump without its image, nothing can be pressed";
    server.release("/normal.png");
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));

    // The normal image is 100 x 60 about the jump's position.
    input.mouseMove(kJumpPosition + Vec2(60.0f, 0.0f));
    input.mouseMove(kJumpPosition + Vec2(0.0f, -40.0f));
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    EXPECT_EQ(server.hits("/selected.png"), 0) << "the pointer passed beside the jump";
    EXPECT_EQ(jump->selectedSprite(), nullptr);

    // Inside the picture, close to its corner at (50, 30), so this is the first move over the
    // loaded jump.
    input.mouseMove(kJumpPosition + Vec2(45.0f, 25.0f));
    input.mouseMove(kJumpPosition);
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->selectedSprite() != nullptr; }));
    // Another move over the jump, now that the highlight is there, must not ask for it again; the
    // count below stays at 1.
    input.mouseMove(kJumpPosition + Vec2(10.0f, 0.0f));
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_EQ(server.hits("/selected.png"), 1);
    EXPECT_EQ(jump->getChildren().back(), jump->selectedSprite()) << "the highlight lies above";
    EXPECT_EQ(jump->selectedSprite()->getOpacity(), 0) << "hovering does not highlight";
}

// A finger gives no hover: the press asks for the highlight, which shows if the press lasts until
// it arrives and stays hidden if it does not.
TEST_F(JumpRemoteTest, APressWithoutHoverFetchesTheHighlightWhichShowsWhileStillPressed) {
    struct Case {
        const char* name;
        bool releasedBeforeArrival;
        std::uint8_t opacityAtRest;
    };
    const Case cases[] = {
        {"held until the highlight arrives", false, 255},
        {"released before it arrives", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Navigate2D* screen = runFreshScene(true);
        Jump* jump = placeJump(screen);
        ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
        // The server's count runs on from case to case, so each one measures from where it starts:
        // the first waits for 1 hit, the second for 2.
        const int hitsBefore = server.hits("/selected.png");
        server.hold("/selected.png");
        input.touchBegan(0, kJumpPosition);
        ASSERT_TRUE(jump->isPressed());
        // Waiting for the request makes sure that the press asked for the highlight before the
        // finger is lifted in the second case.
        ASSERT_TRUE(stepFramesUntil([&] { return server.hits("/selected.png") == hitsBefore + 1; }));
        if (c.releasedBeforeArrival) {
            input.touchEnded(0, kJumpPosition + Vec2(20.0f, 0.0f));
        }
        server.release("/selected.png");
        ASSERT_TRUE(stepFramesUntil([jump] { return jump->selectedSprite() != nullptr; }));
        // Past the highlight's fade.
        director()->mainLoop(2 * Jump::kHighlightFadeSeconds);
        // The two steps together cover four fade lengths, so the opacity read next is the one at
        // rest.
        director()->mainLoop(2 * Jump::kHighlightFadeSeconds);
        EXPECT_EQ(jump->selectedSprite()->getOpacity(), c.opacityAtRest);
        if (!c.releasedBeforeArrival) {
            input.touchEnded(0, kJumpPosition + Vec2(20.0f, 0.0f));
        }
        // Goes back to the home screen, so the next case starts from the same stack.
        director()->popScene();
        stepFrames(1);
    }
}

TEST_F(JumpRemoteTest, AJumpFarFromTheViewFetchesNothingUntilTheViewComesNear) {
    // Built by hand because placeJump() puts its jump at the middle of the window, where it would
    // load at once.
    Jump* jump = Jump::create();
    jump->setPosition(Vec2(6000.0f, 320.0f));
    velnorzui::attachWidget(jump, home);
    jump->setNormalImage(server.url("/normal.png"));
    jump->setSelectedImage(server.url("/selected.png"));
    stepFrames(3);
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_EQ(server.hits("/normal.png"), 0);

    // The view now ends at x = 5460, still 540 short of the jump's position. Coming near is enough
    // to start the fetch; the jump need not be in view.
    home->setViewRect(Rect(4500.0f, 0.0f, 960.0f, 640.0f));
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    EXPECT_EQ(server.hits("/normal.png"), 1);
    EXPECT_EQ(server.hits("/selected.png"), 0) << "the highlight waits for the pointer";
}

}  // namespace
