// What a person sees when zooming through a jump into the screen it opens: the screen drawn inside
// the jump's target rectangle, and the frame after the hand-over showing what the frame before
// showed. Drawn by the GL renderer in a real window, with the screens fetched from a local server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/WidgetRegistration.h"
#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/GLView.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenDocuments.h"
#include "support/InputInjector.h"
#include "support/RealWindow.h"
#include "support/TestHttpServer.h"
#include "support/TestImages.h"
#include "widgets/Jump.h"

namespace {

using engine::Color3B;
using engine::Vec2;
using velnorzui::Navigate2D;

const Vec2 kCentre(480.0f, 320.0f);
const Color3B kFeedBackground(10, 20, 30);
const Color3B kRed(250, 40, 40);

std::string pngOf(int width, int height, const Color3B& colour) {
    const std::vector<std::uint8_t> file =
        testsupport::encodeImage(testsupport::ImageFileType::PNG, width, height,
                                 testsupport::solidRgba(width, height, colour.r, colour.g, colour.b));
    return {file.begin(), file.end()};
}

// The home screen: a light canvas, one jump whose 100 x 60 picture sits in its 120 x 80 target
// rectangle at the window's centre. The feed: a dark canvas of the window's size with four
// coloured pictures, one in each quarter.
constexpr const char* kHome = R"({"background_color": {"r": 250, "g": 250, "b": 250},
  "viewport": {"x": 0, "y": 0, "width": 960, "height": 640},
  "widgets": [{"widget": "jump", "image_normal": "jump.png", "x": 480, "y": 320, "screen_path": "feed.json",
               "target_view": {"x": 420, "y": 280, "width": 120, "height": 80}}]})";
constexpr const char* kFeed = R"({"background_color": {"r": 10, "g": 20, "b": 30},
  "viewport": {"x": 0, "y": 0, "width": 960, "height": 640},
  "widgets": [
    {"widget": "jump", "image_normal": "red.png", "x": 240, "y": 160, "target_view": {"x": 0, "y": 0, "width": 480, "height": 320}},
    {"widget": "jump", "image_normal": "green.png", "x": 720, "y": 160, "target_view": {"x": 480, "y": 0, "width": 480, "height": 320}},
    {"widget": "jump", "image_normal": "blue.png", "x": 240, "y": 480, "target_view": {"x": 0, "y": 320, "width": 480, "height": 320}},
    {"widget": "jump", "image_normal": "yellow.png", "x": 720, "y": 480, "target_view": {"x": 480, "y": 320, "width": 480, "height": 320}}]})";

// The share of pixels in which two frames differ by more than `levels` in some channel.
double shareDiffering(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                      int levels = 8) {
    if (a.size() != b.size() || a.empty()) {
        return 1.0;
    }
    std::size_t differing = 0;
    for (std::size_t index = 0; index + 3 < a.size(); index += 4) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            if (std::abs(static_cast<int>(a[index + channel]) - static_cast<int>(b[index + channel])) >
                levels) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(a.size() / 4);
}

// The feed's red picture lies in the lower-left quarter of the target rectangle (at a quarter of
// its width and height from the corner): in the window, where the home screen draws that point.
Vec2 redPictureInWindow(const Navigate2D* home) {
    const float scale = home->contentLayer->getScale();
    return home->contentLayer->getPosition() + Vec2(420.0f + 120.0f * 0.25f, 280.0f + 80.0f * 0.25f) * scale;
}

class SeamlessZoomDrawingTest : public testsupport::RealWindowTest {
  protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        velnorzui::registerWidgetFactories();
        ASSERT_TRUE(server.start());
        server.serve("/feed.json", kFeed, "application/json");
        server.serve("/jump.png", pngOf(100, 60, Color3B(120, 120, 120)), "image/png");
        server.serve("/red.png", pngOf(200, 150, kRed), "image/png");
        server.serve("/green.png", pngOf(200, 150, Color3B(40, 220, 40)), "image/png");
        server.serve("/blue.png", pngOf(200, 150, Color3B(40, 40, 250)), "image/png");
        server.serve("/yellow.png", pngOf(200, 150, Color3B(240, 220, 30)), "image/png");
        home = velnorzui::buildFetchedScreen(kHome, server.url("/home.json"));
        home->screenPath = server.url("/home.json");
        director()->replaceScene(home);
        velnorzui::ScreenDocuments::shared().prefetch(server.url("/feed.json"));
    }
    void TearDown() override {
        engine::network::HttpClient::destroyInstance();
        server.stop();
        RealWindowTest::TearDown();
    }

    bool feedKept() const {
        return velnorzui::ScreenDocuments::shared().kept(server.url("/feed.json")) != nullptr;
    }
    bool atRest() const { return std::fabs(home->targetScale - home->contentLayer->getScale()) < 1e-4f; }
    Navigate2D* running() const { return dynamic_cast<Navigate2D*>(director()->getRunningScene()); }

    // Draws frames until `done`, a millisecond apart so that transfers and decodes can finish.
    bool framesUntil(const std::function<bool()>& done, int frames = 3000) {
        for (int frame = 0; frame < frames; ++frame) {
            drawFrame();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A home screen built in code, as the showcase is: no toolbar, the same light canvas and jump.
    velnorzui::widgets::Jump* runHomeWithoutToolbar() {
        home = Navigate2D::create();
        home->backgroundColor = Color3B(250, 250, 250);
        home->isRemote = true;
        home->screenPath = server.url("/bare-home");
        auto* jump = velnorzui::widgets::Jump::create();
        jump->setPosition(kCentre);
        velnorzui::attachWidget(jump, home);
        jump->_targetView = engine::Rect(420.0f, 280.0f, 120.0f, 80.0f);
        jump->_screenCreator = []() -> engine::Scene* { return nullptr; };
        const std::string feed = server.url("/feed.json");
        jump->setTargetDocument([feed] { return feed; });
        home->contentLayer->addChild(jump);
        jump->setNormalImage(server.url("/jump.png"));
        director()->replaceScene(home);
        return jump;
    }

    // Brings the home screen near enough for the preview, then onto a view that pokes out of the
    // target by a sliver, with the feed's picture drawn in it; returns that frame.
    std::vector<unsigned char> frameAtTheTargetsEdge() {
        home->setViewRect(engine::Rect(400.0f, 270.0f, 150.0f, 100.0f));
        drawFrame();
        home->setViewRect(engine::Rect(419.95f, 280.0f, 120.0f, 80.0f));
        const Vec2 red = redPictureInWindow(home);
        EXPECT_TRUE(framesUntil([&] {
            return testsupport::coloursNear(pixelAt(static_cast<int>(red.x), static_cast<int>(red.y)), kRed,
                                            8);
        }));
        EXPECT_EQ(running(), home);
        return view->readPixels();
    }

    testsupport::TestHttpServer server;
    testsupport::InputInjector input;
    Navigate2D* home = nullptr;
};

TEST_F(SeamlessZoomDrawingTest,
       TheFeedIsDrawnInsideTheJumpsTargetAndTheWheelTakesItIntoTheWindowWithoutACut) {
    ASSERT_TRUE(framesUntil([this] { return feedKept(); }));
    // Near the fitted target, then on it but beside it by a little, the window not inside it: the
    // preview is there and has faded in.
    for (int step = 0; step < 21; ++step) {
        input.wheel(-1.0f, kCentre);
    }
    ASSERT_TRUE(framesUntil([this] { return atRest(); }));
    home->setViewRect(engine::Rect(410.0f, 280.0f, 120.0f, 80.0f));
    const Vec2 red = redPictureInWindow(home);
    ASSERT_TRUE(framesUntil([&] {
        return testsupport::coloursNear(pixelAt(static_cast<int>(red.x), static_cast<int>(red.y)), kRed, 8);
    })) << "the feed's picture drawn inside the target";
    const float scale = home->contentLayer->getScale();
    const Vec2 corner = home->contentLayer->getPosition() + Vec2(420.0f, 280.0f) * scale;
    EXPECT_TRUE(testsupport::colourIs(pixelAt(static_cast<int>(corner.x + 2), static_cast<int>(corner.y + 2)),
                                      kFeedBackground, 8));
    EXPECT_TRUE(testsupport::colourIs(
        pixelAt(static_cast<int>(corner.x - 3), static_cast<int>(corner.y + 40)), Color3B(250, 250, 250), 3))
        << "outside the target the home screen's canvas stays";
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    // Back to nine tenths of the fitted target, before the preview fades in.
    home->setViewRect(engine::Rect(413.333f, 275.556f, 133.333f, 88.889f));
    drawFrame();

    // On into it, frame by frame: the hand-over changes the picture no more than the zoom's own
    // motion does from one frame to the next.
    // Two steps take the view past the fitted target: the hand-over comes in the glide.
    for (int step = 0; step < 2; ++step) {
        input.wheel(-1.0f, kCentre);
    }
    std::vector<double> motion;
    std::vector<unsigned char> before = view->readPixels();
    bool handedOver = false;
    for (int frame = 0; frame < 600 && !handedOver; ++frame) {
        drawFrame();
        std::vector<unsigned char> now = view->readPixels();
        handedOver = running() != home;
        if (!handedOver) {
            motion.push_back(shareDiffering(before, now));
        } else {
            const double step = shareDiffering(before, now);
            ASSERT_FALSE(motion.empty());
            EXPECT_LE(step, motion.back() * 1.5 + 0.01)
                << "the hand-over frame against the one before it, the frame before against its own";
        }
        before = std::move(now);
    }
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
}

TEST_F(SeamlessZoomDrawingTest, AtTheEdgeOfTheTargetTheFrameAfterTheHandOverIsTheFrameBefore) {
    ASSERT_TRUE(framesUntil([this] { return feedKept(); }));
    const std::vector<unsigned char> before = frameAtTheTargetsEdge();
    ASSERT_FALSE(HasFailure());
    // A twentieth of a canvas unit further, and the window lies inside the target.
    home->setViewRect(engine::Rect(420.0f, 280.0f, 120.0f, 80.0f));
    drawFrame();
    ASSERT_NE(running(), home) << "entered";
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    EXPECT_LT(shareDiffering(before, view->readPixels()), 0.01)
        << "the hand-over frame differs from the one before it";
}

}  // namespace

namespace {

// The view of the window's shape about the rectangle's centre, `zoom` times as close as the one
// that fits it.
engine::Rect viewAtZoom(const engine::Rect& rect, float zoom) {
    const float width = rect.size.width / zoom;
    const float height = rect.size.height / zoom;
    return {rect.getMidX() - width / 2, rect.getMidY() - height / 2, width, height};
}

// The share of pixels inside `rect` (window points, origin bottom-left) in which two frames of
// `width` pixels a row (rows from the top) differ by more than 8 levels in some channel.
double shareDifferingIn(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width,
                        const engine::Rect& rect) {
    if (a.size() != b.size() || a.empty() || width <= 0) {
        return 1.0;
    }
    const int height = static_cast<int>(a.size() / 4 / static_cast<std::size_t>(width));
    const int x0 = std::max(0, static_cast<int>(std::ceil(rect.getMinX())));
    const int x1 = std::min(width, static_cast<int>(std::floor(rect.getMaxX())));
    const int y0 = std::max(0, static_cast<int>(std::ceil(rect.getMinY())));
    const int y1 = std::min(height, static_cast<int>(std::floor(rect.getMaxY())));
    std::size_t differing = 0;
    std::size_t all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t index =
                (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                4;
            ++all;
            for (std::size_t channel = 0; channel < 3; ++channel) {
                if (std::abs(static_cast<int>(a[index + channel]) - static_cast<int>(b[index + channel])) >
                    8) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return all == 0 ? 1.0 : static_cast<double>(differing) / static_cast<double>(all);
}

// A point of the bar along the top, away from its buttons.
constexpr int kBarX = 480;
constexpr int kBarY = 620;

TEST_F(SeamlessZoomDrawingTest,
       FromAHomeScreenWithoutAToolbarTheToolbarFadesInAfterTheHandOverAndOutAfterLeaving) {
    const velnorzui::widgets::Jump* jump = runHomeWithoutToolbar();
    // At its first view, where the target is small, with its picture.
    ASSERT_TRUE(framesUntil([this, jump] { return feedKept() && jump->normalSprite() != nullptr; }));
    const std::vector<unsigned char> beforeEntering = frameAtTheTargetsEdge();
    ASSERT_FALSE(HasFailure());

    // The whole window, the bar's place included.
    home->setViewRect(engine::Rect(420.0f, 280.0f, 120.0f, 80.0f));
    drawFrame();
    Navigate2D* feed = running();
    ASSERT_NE(feed, home) << "entered";
    EXPECT_LT(shareDiffering(beforeEntering, view->readPixels()), 0.01)
        << "the hand-over frame differs from the one before it";
    EXPECT_TRUE(testsupport::colourIs(pixelAt(kBarX, kBarY), kFeedBackground, 8)) << "no bar yet";
    for (int frame = 0; frame < 20; ++frame) {
        drawFrame();
    }
    const Color3B bar = pixelAt(kBarX, kBarY);
    EXPECT_FALSE(testsupport::coloursNear(bar, kFeedBackground, 8)) << "the bar has faded in";

    // Out again, a hair past the zoom at which the feed hands back.
    feed->setViewRect(viewAtZoom(feed->initialViewRect, velnorzui::kLeaveZoom * 1.0005f));
    drawFrame();
    ASSERT_EQ(running(), feed);
    const std::vector<unsigned char> beforeLeaving = view->readPixels();
    feed->setViewRect(viewAtZoom(feed->initialViewRect, velnorzui::kLeaveZoom * 0.9995f));
    drawFrame();
    ASSERT_EQ(running(), home) << "left";
    // The feed seen through the jump again, and around the target what the feed showed there,
    // which then gives way to the home screen's canvas.
    EXPECT_LT(shareDiffering(beforeLeaving, view->readPixels()), 0.01)
        << "the frame of leaving differs from the one before it";
    const float scale = home->contentLayer->getScale();
    const Vec2 corner = home->contentLayer->getPosition() + Vec2(420.0f, 280.0f) * scale;
    const engine::Rect target(corner.x, corner.y, 120.0f * scale, 80.0f * scale);
    const int besideTarget = static_cast<int>(target.getMinX()) - 20;
    EXPECT_TRUE(testsupport::colourIs(pixelAt(besideTarget, 100), kFeedBackground, 8));
    for (int frame = 0; frame < 20; ++frame) {
        drawFrame();
    }
    EXPECT_TRUE(testsupport::colourIs(pixelAt(kBarX, kBarY), Color3B(250, 250, 250), 3))
        << "the bar has faded out";
    EXPECT_TRUE(testsupport::colourIs(pixelAt(besideTarget, 100), Color3B(250, 250, 250), 3))
        << "around the target the home screen's canvas";
    EXPECT_LT(shareDifferingIn(beforeLeaving, view->readPixels(), frameWidth(), target), 0.01)
        << "inside the target the feed is drawn as it was";
}

}  // namespace
