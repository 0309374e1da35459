// Loading as the user sees it in a real window, against a test HTTP server on 127.0.0.1: the ring
// turning in the toolbar while the server holds the screen back, and beside the tapped jump on the
// home screen; the notice after a 404 and after a refused connection, gone a few seconds later.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "app/ShowcaseScene.h"
#include "app/WidgetRegistration.h"
#include "engine/network/HttpClient.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"
#include "screens/LoadingFeedback.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenBuilder.h"
#include "support/ClosedPort.h"
#include "support/InputInjector.h"
#include "support/RealWindow.h"
#include "support/TestHttpServer.h"

namespace {

using engine::Color3B;
using engine::Vec2;
using testsupport::TestHttpServer;
using velnorzui::LoadingFeedback;
using velnorzui::LoadingStatus;
using velnorzui::Navigate2D;

constexpr float kFrame = 1.0f / 60.0f;
const Color3B kBackground(10, 20, 30);
const Vec2 kRefreshButton(128, 608);
// The ring's box in the bar (24 points square, right of the home button), in window points.
constexpr int kRingLeft = 244, kRingBottom = 596, kRingRight = 268, kRingTop = 620;
// Where the notice shows: the lower part of the window, across its middle.
constexpr int kNoticeLeft = 60, kNoticeBottom = 20, kNoticeRight = 900, kNoticeTop = 110;

class LoadingFeedbackDrawingTest : public testsupport::RealWindowTest {
  protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        LoadingStatus::shared().reset();
        velnorzui::registerWidgetFactories();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        engine::network::HttpClient::destroyInstance();
        server.stop();
        unsetenv("VELNORZUI_SHOWCASE_URL");
        RealWindowTest::TearDown();
        LoadingStatus::shared().reset();
    }

    // A screen fetched from `url` with a plain background, shown.
    Navigate2D* showRemoteScreen(const std::string& url) {
        Navigate2D* screen =
            velnorzui::buildScreen(R"({"background_color": {"r": 10, "g": 20, "b": 30}})", true);
        screen->screenPath = url;
        director()->replaceScene(screen);
        drawFrame();
        drawFrame();
        return screen;
    }

    // Draws frames until `done` holds; the network decides when, so the time is bounded only as a
    // fail-safe.
    bool drawFramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            drawFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        drawFrame();
        return true;
    }

    // Runs `seconds` of frames and draws the last.
    void runFor(float seconds) {
        for (int frame = 1; frame < static_cast<int>(seconds / kFrame); ++frame) {
            director()->mainLoop(kFrame);
        }
        drawFrame();
    }

    // Pixels of the box that are brighter than `floor` on every channel.
    std::set<std::pair<int, int>> brightPixels(int x0, int y0, int x1, int y1, int floor) const {
        std::set<std::pair<int, int>> bright;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Color3B pixel = pixelAt(x, y);
                if (pixel.r > floor && pixel.g > floor && pixel.b > floor) {
                    bright.emplace(x, y);
                }
            }
        }
        return bright;
    }

    int noticePixelsUnlike(const Color3B& colour) const {
        return countPixelsUnlike(colour, kNoticeLeft, kNoticeBottom, kNoticeRight, kNoticeTop, 6);
    }

    // The home screen with its feeds fetched from the test's server, shown.
    Navigate2D* showShowcase() {
        const std::string base = server.url("");
        setenv("VELNORZUI_SHOWCASE_URL", base.c_str(), 1);
        Navigate2D* showcase = velnorzui::createShowcaseScene();
        if (showcase != nullptr) {
            director()->replaceScene(showcase);
            drawFrame();
        }
        return showcase;
    }

    static LoadingFeedback* feedbackOf(const Navigate2D* screen) {
        for (engine::Node* child : screen->getChildren()) {
            if (auto* feedback = dynamic_cast<LoadingFeedback*>(child)) {
                return feedback;
            }
        }
        return nullptr;
    }

    static bool noticeShownOn(const Navigate2D* screen) {
        const LoadingFeedback* feedback = feedbackOf(screen);
        return feedback != nullptr && feedback->isNoticeShown();
    }

    TestHttpServer server;
    testsupport::InputInjector input;
};

TEST_F(LoadingFeedbackDrawingTest,
       RingTurnsInTheBarWhileTheServerHoldsTheScreenThenA404BringsANoticeThatFades) {
    server.serve("/screen.json", "<html>gone</html>", "text/html", 404);
    server.hold("/screen.json");
    Navigate2D* screen = showRemoteScreen(server.url("/screen.json"));
    const Color3B bar = pixelAt(300, 608);
    EXPECT_EQ(countPixelsUnlike(bar, kRingLeft, kRingBottom, kRingRight, kRingTop), 0) << "no ring at rest";
    EXPECT_EQ(noticePixelsUnlike(kBackground), 0);

    input.click(kRefreshButton);
    ASSERT_TRUE(drawFramesUntil([this] { return server.hits("/screen.json") == 1; }));
    const std::set<std::pair<int, int>> ring =
        brightPixels(kRingLeft, kRingBottom, kRingRight, kRingTop, 150);
    EXPECT_GT(ring.size(), 60u) << "the light ring on the bar";
    EXPECT_LT(ring.size(), 24u * 24u * 3 / 4) << "a ring, not a disc";
    runFor(0.25f);
    const std::set<std::pair<int, int>> turned =
        brightPixels(kRingLeft, kRingBottom, kRingRight, kRingTop, 150);
    EXPECT_GT(turned.size(), 60u);
    EXPECT_NE(turned, ring) << "a quarter of a second later the ring has turned";
    EXPECT_EQ(director()->getRunningScene(), screen);

    server.release("/screen.json");
    ASSERT_TRUE(drawFramesUntil([screen] { return noticeShownOn(screen); }));
    EXPECT_EQ(director()->getRunningScene(), screen) << "the screen stays as it was";
    EXPECT_EQ(countPixelsUnlike(bar, kRingLeft, kRingBottom, kRingRight, kRingTop), 0)
        << "the ring has stopped";
    EXPECT_GT(brightPixels(kNoticeLeft, kNoticeBottom, kNoticeRight, kNoticeTop, 200).size(), 150u)
        << "the notice's white text";
    EXPECT_GT(noticePixelsUnlike(kBackground), 5000) << "the notice's dark box";
    EXPECT_EQ(countPixelsUnlike(kBackground, 0, 200, 960, 500), 0)
        << "the canvas above the notice is untouched";

    runFor(3.5f);
    EXPECT_GT(brightPixels(kNoticeLeft, kNoticeBottom, kNoticeRight, kNoticeTop, 200).size(), 150u)
        << "still there three and a half seconds on";
    runFor(2.0f);
    EXPECT_EQ(noticePixelsUnlike(kBackground), 0) << "faded away five seconds on";
}

TEST_F(LoadingFeedbackDrawingTest, ARefusedConnectionBringsItsNoticeAndLeavesTheScreen) {
    const int port = testsupport::closedLoopbackPort();
    ASSERT_GT(port, 0);
    Navigate2D* screen = showRemoteScreen("http://127.0.0.1:" + std::to_string(port) + "/screen.json");

    input.click(kRefreshButton);
    ASSERT_TRUE(drawFramesUntil([screen] { return noticeShownOn(screen); }));
    EXPECT_EQ(director()->getRunningScene(), screen);
    EXPECT_GT(brightPixels(kNoticeLeft, kNoticeBottom, kNoticeRight, kNoticeTop, 200).size(), 150u);
    EXPECT_GT(noticePixelsUnlike(kBackground), 5000);
    runFor(5.5f);
    EXPECT_EQ(noticePixelsUnlike(kBackground), 0);
}

TEST_F(LoadingFeedbackDrawingTest, OnTheHomeScreenTheRingTurnsBesideTheTappedJumpAndA404BringsTheNotice) {
    server.serve("/r_aww.json", "<html>gone</html>", "text/html", 404);
    server.hold("/r_aww.json");
    Navigate2D* showcase = showShowcase();
    ASSERT_NE(showcase, nullptr);

    input.click(Vec2(480, 192));      // the first feed's jump
    input.mouseMove(Vec2(900, 600));  // the pointer's sprite out of the way
    ASSERT_TRUE(drawFramesUntil([this] { return server.hits("/r_aww.json") == 1; }));
    // The document is asked for at the tap; the ring is judged once the glide onto the jump is over
    // and the screen waits for it alone.
    ASSERT_TRUE(drawFramesUntil([showcase] { return showcase->pendingTaskCount() == 0; }));
    drawFrame();
    LoadingFeedback* feedback = feedbackOf(showcase);
    ASSERT_NE(feedback, nullptr);
    ASSERT_TRUE(feedback->isRingShown());
    // The grey ring on the white canvas, where the feedback placed it.
    const Vec2 centre = feedback->ring()->getPosition();
    const int x0 = static_cast<int>(centre.x) - 14, y0 = static_cast<int>(centre.y) - 14;
    int grey = 0;
    int coloured = 0;
    for (int y = y0; y < y0 + 28; ++y) {
        for (int x = x0; x < x0 + 28; ++x) {
            const Color3B pixel = pixelAt(x, y);
            const int spread = std::max({pixel.r, pixel.g, pixel.b}) - std::min({pixel.r, pixel.g, pixel.b});
            if (spread >= 12) {
                ++coloured;
            } else if (pixel.r < 200) {
                ++grey;
            }
        }
    }
    EXPECT_GT(grey, 60) << "the ring's grey pixels";
    EXPECT_EQ(coloured, 0) << "nothing but the ring and the white canvas there: beside the jump, not on it";

    server.release("/r_aww.json");
    ASSERT_TRUE(drawFramesUntil([showcase] { return noticeShownOn(showcase); }));
    EXPECT_EQ(director()->getRunningScene(), showcase);
    EXPECT_FALSE(feedback->isRingShown());
    EXPECT_EQ(countPixelsUnlike(Color3B(255, 255, 255), x0, y0, x0 + 28, y0 + 28), 0) << "the ring has gone";
}

TEST_F(LoadingFeedbackDrawingTest,
       OnTheHomeScreenTheRingTurnsBesideTheJumpFromTheFrameOfTheTapAndFollowsItsGlide) {
    server.hold("/r_aww.json");
    Navigate2D* showcase = showShowcase();
    ASSERT_NE(showcase, nullptr);
    const engine::Node* jump = showcase->registeredWidgets.at(1);  // the first feed's

    input.click(Vec2(480, 192));
    input.mouseMove(Vec2(900, 600));  // the pointer's sprite out of the way
    LoadingFeedback* feedback = feedbackOf(showcase);
    ASSERT_NE(feedback, nullptr);
    // The ring in the window's pixels, beside the jump as the frame shows it; the jump's picture
    // in colour, the canvas white.
    const auto expectRingBesideTheJump = [&] {
        ASSERT_TRUE(feedback->isRingShown());
        const engine::Rect jumpInWindow =
            showcase->contentLayer->getNodeToWorldTransform().applyToRect(jump->getSubtreeBoundsInParent());
        const Vec2 centre = feedback->ring()->getPosition();
        EXPECT_FALSE(jumpInWindow.containsPoint(centre));
        const float gap =
            std::fmax(std::fmax(jumpInWindow.getMinX() - centre.x, centre.x - jumpInWindow.getMaxX()),
                      std::fmax(jumpInWindow.getMinY() - centre.y, centre.y - jumpInWindow.getMaxY()));
        EXPECT_LT(gap, 40.0f) << "the ring stays close to the jump";
        const int x0 = static_cast<int>(centre.x) - 14, y0 = static_cast<int>(centre.y) - 14;
        int grey = 0;
        for (int y = y0; y < y0 + 28; ++y) {
            for (int x = x0; x < x0 + 28; ++x) {
                const Color3B pixel = pixelAt(x, y);
                const int spread =
                    std::max({pixel.r, pixel.g, pixel.b}) - std::min({pixel.r, pixel.g, pixel.b});
                grey += spread < 12 && pixel.r < 200 ? 1 : 0;
            }
        }
        EXPECT_GT(grey, 60) << "the ring's grey pixels at " << centre.x << ", " << centre.y;
    };

    drawFrame();  // the frame that takes the tap up
    EXPECT_GT(showcase->pendingTaskCount(), 0u) << "the view glides onto the jump";
    expectRingBesideTheJump();
    const Vec2 first = feedback->ring()->getPosition();
    for (int frame = 0; frame < 10; ++frame) {
        director()->mainLoop(kFrame);
    }
    drawFrame();
    EXPECT_GT(showcase->pendingTaskCount(), 0u) << "still gliding";
    expectRingBesideTheJump();
    EXPECT_GT(first.distance(feedback->ring()->getPosition()), 5.0f) << "the ring went along with the jump";
    server.release("/r_aww.json");
}

}  // namespace
