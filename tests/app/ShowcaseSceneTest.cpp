/*
 * Runs the showcase scene on a headless director and checks its layout, its jumps and how it
 * follows the window size. Clicks go in through the input injector, frames are stepped by hand,
 * and a jump first glides the view onto its target and then opens its screen. The local example is
 * read from the shipped resources; the remote feeds are sent to a test server through an
 * environment variable, which has to be set before the click that opens the feed.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "app/ShowcaseScene.h"
#include "app/ShowcaseUrl.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/TestHttpServer.h"
#include "widgets/Jump.h"

namespace {

using engine::Rect;
using engine::Vec2;
using velnorzui::Navigate2D;
using velnorzui::widgets::Jump;

// The showcase on the shipped resources of the source tree.
class ShowcaseSceneTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        // The base fixture comes first, since it sets up the director that the scene is created
        // and run on.
        HeadlessDirectorTest::SetUp();
        showcase = velnorzui::createShowcaseScene();
        ASSERT_NE(showcase, nullptr);
        director()->runWithScene(showcase);
        stepFrames(1);
    }
    void TearDown() override {
        // The variable belongs to the whole process; left set, it would send the feeds of later
        // tests to a server that is gone.
        unsetenv("VELNORZUI_SHOWCASE_URL");
        HeadlessDirectorTest::TearDown();
    }
    // Null when the widget at `index` is not a jump; an index past the end throws.
    Jump* jump(std::size_t index) const { return dynamic_cast<Jump*>(showcase->registeredWidgets.at(index)); }

    Navigate2D* showcase = nullptr;
    testsupport::InputInjector input;
};

TEST_F(ShowcaseSceneTest, LayoutForTheDefaultWindow) {
    EXPECT_EQ(showcase->backgroundColor, engine::Color3B::WHITE);
    EXPECT_FALSE(showcase->isRemote);
    EXPECT_EQ(showcase->viewportLimit, nullptr);
    EXPECT_EQ(showcase->initialViewRect, Rect(0, 0, 960, 640));

    const auto& canvas = showcase->contentLayer->getChildren();
    ASSERT_EQ(canvas.size(), 5u) << "logo, showcase jump, caption, two remote jumps";
    EXPECT_NE(dynamic_cast<engine::Sprite*>(canvas[0]), nullptr);
    EXPECT_EQ(canvas[0]->getPosition(), Vec2(480, 480));
    auto* caption = dynamic_cast<engine::Label*>(canvas[2]);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getString(), "Web DAR app example - Reddit client");
    EXPECT_EQ(caption->getPosition(), Vec2(480, 256));
    EXPECT_EQ(caption->getColor(), engine::Color3B(166, 166, 166));
    EXPECT_EQ(caption->getScale(), 1.0f);

    struct Expected {
        Vec2 position;
        Rect target;
    };
    // The targets are tenths of the 960 x 640 window, 96 by 64. The first is (3.5 * 96, 4.5 * 64)
    // = (336, 288), sized 3 * 96 by 2 * 64 = 288 by 128. Its centre is (336 + 144, 288 + 64) =
    // (480, 352), the jump's own position, and the other two are centred in the same way.
    const Expected jumps[] = {
        {Vec2(480, 352), Rect(336, 288, 288, 128)},
        {Vec2(480, 192), Rect(384, 128, 192, 128)},
        {Vec2(480, 128), Rect(384, 64, 192, 128)},
    };
    ASSERT_EQ(showcase->registeredWidgets.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(jump(i), nullptr);
        EXPECT_EQ(jump(i)->getPosition(), jumps[i].position);
        EXPECT_EQ(jump(i)->getScale(), 0.5f);
        EXPECT_EQ(jump(i)->_targetView, jumps[i].target);
        EXPECT_NE(jump(i)->normalSprite(), nullptr) << "its image is a shipped file";
        EXPECT_EQ(jump(i)->selectedSprite(), nullptr);
        EXPECT_TRUE(static_cast<bool>(jump(i)->_screenCreator));
        EXPECT_EQ(jump(i)->_ownerScene, showcase);
    }
    // The canvas order is also the drawing order among equals. The logo and the caption are plain
    // nodes, so they take canvas places 0 and 2 but do not appear among the registered widgets.
    EXPECT_EQ(canvas[1], jump(0));
    EXPECT_EQ(canvas[3], jump(1));
    EXPECT_EQ(canvas[4], jump(2));

    ASSERT_NE(showcase->cursorSprite, nullptr);
    EXPECT_TRUE(showcase->cursorEnabled);
    // As a child of the scene and not of the content layer, the cursor keeps its size when the
    // canvas is zoomed.
    EXPECT_EQ(showcase->cursorSprite->getParent(), showcase);
    EXPECT_EQ(showcase->cursorSprite->getLocalZOrder(), 200);
}

TEST_F(ShowcaseSceneTest, HasNoToolbar) {
    for (engine::Node* child : showcase->getChildren()) {
        EXPECT_EQ(dynamic_cast<engine::LayerColor*>(child), nullptr);
    }
    // The count completes the type check above: one more child of whatever type fails here.
    EXPECT_EQ(showcase->getChildrenCount(), 3u) << "the canvas, the loading feedback and the cursor";
}

TEST_F(ShowcaseSceneTest, TheLocalExampleOpensOnTopAndHomeComesBackToTheSameScene) {
    input.click(Vec2(480, 352));
    // Enough frames for the glide to end and the example to open after it.
    stepFrames(400);
    ASSERT_NE(director()->getRunningScene(), showcase);
    auto* example = static_cast<Navigate2D*>(director()->getRunningScene());
    EXPECT_EQ(example->screenPath, "data/root_screen.json");
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    // Taken while the example is on top, so the last check can tell that going home neither resets
    // nor moves the showcase's view.
    const Rect zoomedOnto = showcase->getViewRect();
    EXPECT_NEAR(zoomedOnto.origin.x, 336, 1.0f);

    input.click(Vec2(192, 608));  // home
    stepFrames(1);
    EXPECT_EQ(director()->getRunningScene(), showcase);
    EXPECT_EQ(showcase->getViewRect(), zoomedOnto);
}

TEST_F(ShowcaseSceneTest, ARemoteFeedWithTheServerUnreachableGlidesAndChangesNothingMore) {
    std::string base;
    {
        // The server lives just for this block. It yields an address that was in use a moment ago
        // and that nobody answers once the block ends.
        testsupport::TestHttpServer server;
        ASSERT_TRUE(server.start());
        base = server.url("");
    }
    setenv("VELNORZUI_SHOWCASE_URL", base.c_str(), 1);
    input.click(Vec2(480, 192));
    // Real time and not a number of frames, because the failed connection takes its own time. The
    // loop runs the full four seconds: nothing is expected to happen that could end it sooner.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < deadline) {
        stepFrames(1);
    }
    EXPECT_EQ(director()->getRunningScene(), showcase);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    const Rect view = showcase->getViewRect();
    // The glide belongs to the click, not to the answer, so the view rests on the second jump's
    // target although no screen opened.
    EXPECT_NEAR(view.origin.x, 384, 1.0f);
    EXPECT_NEAR(view.origin.y, 128, 1.0f);
}

TEST_F(ShowcaseSceneTest, ARemoteFeedOpensFromTheConfiguredServer) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.serve("/r_lolcats.json", R"({"background_color": {"r": 1, "g": 2, "b": 3}})", "application/json");
    // The slash is added on purpose: the base URL must come back without it, or the feed's path
    // would start with two.
    setenv("VELNORZUI_SHOWCASE_URL", (server.url("") + "/").c_str(), 1);
    EXPECT_EQ(velnorzui::showcaseBaseUrl(), server.url(""));
    input.click(Vec2(480, 128));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends as soon as another scene runs; after ten seconds it gives up, and the assertion on
    // `feed` then fails.
    while (director()->getRunningScene() == showcase && std::chrono::steady_clock::now() < deadline) {
        stepFrames(1);
    }
    auto* feed = dynamic_cast<Navigate2D*>(director()->getRunningScene());
    ASSERT_NE(feed, showcase);
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(feed->isRemote);
    EXPECT_EQ(feed->screenPath, server.url("/r_lolcats.json"));
    EXPECT_EQ(feed->backgroundColor, engine::Color3B(1, 2, 3));
}

// Works out the whole layout again from each window size with the same fractions that give the
// default one. For 400 x 300 a tenth is 40 by 30, so the first target is (140, 135, 120, 60) and
// its jump sits at y = 300 * 5.5 / 10 = 165, the middle of the target.
TEST_F(ShowcaseSceneTest, ANewWindowSizeLaysTheShowcaseOutAgainAndTheViewMovesWithIt) {
    struct Case {
        const char* name;
        engine::Size size;
    };
    const Case cases[] = {
        {"full HD", engine::Size(1920, 1080)},
        {"small", engine::Size(400, 300)},
        {"tall", engine::Size(600, 1400)},
        {"huge", engine::Size(12000, 9000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the default size before each case, so that no case depends on the window the one
        // before it left.
        director()->getOpenGLView()->setFrameSize(960, 640);
        director()->getOpenGLView()->setFrameSize(c.size.width, c.size.height);
        const float w = c.size.width;
        const float h = c.size.height;
        const float a = w / 10;
        const float b = h / 10;
        const auto& canvas = showcase->contentLayer->getChildren();
        ASSERT_EQ(canvas.size(), 5u);
        EXPECT_EQ(canvas[0]->getPosition(), Vec2(w * 0.5f, h * 3 * 0.25f)) << "logo";
        EXPECT_EQ(canvas[2]->getPosition(), Vec2(w * 0.5f, h * 4 / 10)) << "caption";
        const Rect targets[] = {Rect(a * 3.5f, b * 4.5f, a * 3, b * 2), Rect(a * 4, b * 2, a * 2, b * 2),
                                Rect(a * 4, b, a * 2, b * 2)};
        // The positions are compared exactly. The first one is worked out in double and narrowed
        // once at the end, because rounding at each float step could change its last digit.
        const float ys[] = {static_cast<float>(static_cast<double>(h) * 5.5 / 10), b * 3, b * 2};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(jump(i)->getPosition(), Vec2(w * 0.5f, ys[i]));
            EXPECT_EQ(jump(i)->_targetView, targets[i]);
            EXPECT_EQ(jump(i)->getScale(), 0.5f);
        }
        // The untouched showcase fills the new window as it filled the old one.
        const Rect view = showcase->getViewRect();
        // Float error grows with the size of the numbers, so the tolerance does too: 0.004 for a
        // side of 400, 0.12 for one of 12000.
        const float tolerance = std::max(w, h) * 1e-5f;
        EXPECT_NEAR(view.origin.x, 0.0f, tolerance);
        EXPECT_NEAR(view.origin.y, 0.0f, tolerance);
        EXPECT_FLOAT_EQ(view.size.width, w);
        EXPECT_FLOAT_EQ(view.size.height, h);
        EXPECT_EQ(showcase->initialViewRect, Rect(0, 0, w, h));
        // A view still moving towards some other place would drift away from the origin during
        // these frames.
        stepFrames(30);
        EXPECT_NEAR(showcase->getViewRect().origin.x, 0.0f, tolerance) << "and stays";
    }
}

TEST_F(ShowcaseSceneTest, AJumpTappedBeforeAResizeLandsOnItsNewPlaceAndOpens) {
    input.click(Vec2(480, 352));  // the local example's jump
    // A few frames, so that the window changes while the glide is under way and the jump has to be
    // followed to its new target.
    stepFrames(5);
    director()->getOpenGLView()->setFrameSize(1920, 1080);
    stepFrames(400);
    EXPECT_NE(director()->getRunningScene(), showcase) << "the example opened once the view rested";
    // The jump's target for 1920 x 1080 is (672, 486, 576, 216); its width limits the fit.
    const Rect view = showcase->getViewRect();
    EXPECT_NEAR(view.origin.x, 672, 1.0f);
    // Fitting the width gives a scale of 1920 / 576 = 3.33, at which the window shows 1080 / 3.33
    // = 324 of height, more than the target's 216. The view starts at the target's lower edge,
    // 486, so the extra height lies above it.
    EXPECT_NEAR(view.origin.y, 486, 1.0f);
    EXPECT_NEAR(view.size.width, 576, 1.0f);
}

}  // namespace
