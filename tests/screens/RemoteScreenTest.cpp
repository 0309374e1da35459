#include "screens/RemoteScreens.h"
#include "screens/ScreenDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "support/InputInjector.h"
#include "support/NetworkScreenTest.h"
#include "support/ScreenResources.h"
#include "support/TestImages.h"
#include "widgets/Jump.h"

namespace {

using engine::Vec2;
using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using velnorzui::Navigate2D;
using velnorzui::widgets::Jump;

// Where the jump of the first remote screen sits: the window's centre at the screen's start view.
const Vec2 kJumpPoint(480.0f, 320.0f);

// Screens served over HTTP: the first links to the second through a jump whose image and target
// screen are both URLs on the same server.
class RemoteScreenTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        const std::vector<std::uint8_t> button =
            encodeImage(ImageFileType::PNG, 120, 80, solidRgba(120, 80, 30, 200, 30));
        server.serve("/button.png", std::string(button.begin(), button.end()), "image/png");
        server.serve(
            "/first.json",
            R"({"background_color": {"r": 10, "g": 20, "b": 30}, "widgets": [{"widget": "jump", "x": 480,
                         "y": 320, "image_normal": ")" +
                server.url("/button.png") +
                R"(", "target_view": {"x": 400, "y": 280, "width": 180, "height": 120},
                         "screen_path": ")" +
                server.url("/second.json") + R"("}]})",
            "application/json");
        server.serve("/second.json", R"({"widgets": []})", "application/json");
        home = runFreshScene();
    }

    bool waitForStackSize(std::size_t size) {
        return stepFramesUntil([this, size] {
            return director()->getSceneStackSize() == size &&
                   director()->getRunningScene() == director()->getSceneAt(size - 1);
        });
    }

    Navigate2D* top() const {
        return dynamic_cast<Navigate2D*>(director()->getSceneAt(director()->getSceneStackSize() - 1));
    }

    testsupport::ScreenResources resources;
    testsupport::InputInjector input;
    Navigate2D* home = nullptr;
};

TEST_F(RemoteScreenTest, MissingFileOpensTheEmptyScreen) {
    engine::Scene* opened = velnorzui::openScreen("data/no-such-screen.json", false);
    auto* screen = dynamic_cast<Navigate2D*>(opened);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isRemote);
    EXPECT_EQ(screen->screenPath, "data/no-such-screen.json");
    EXPECT_TRUE(screen->registeredWidgets.empty());
    EXPECT_EQ(screen->backgroundColor, engine::Color3B(0, 0, 0));
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(RemoteScreenTest, UnreachableServerPushesNothing) {
    EXPECT_EQ(velnorzui::openScreen("http://127.0.0.1:1/unreachable.json", true), nullptr);
    EXPECT_EQ(velnorzui::openScreen(server.url("/no-such-screen.json"), true), nullptr);
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(3);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_EQ(director()->getRunningScene(), home);
}

TEST_F(RemoteScreenTest, FetchedScreenIsRemoteWithItsUrlAndSoAreTheScreensItOpens) {
    EXPECT_EQ(velnorzui::openScreen(server.url("/first.json"), true), nullptr);
    ASSERT_TRUE(waitForStackSize(2));
    Navigate2D* first = top();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isRemote);
    EXPECT_EQ(first->screenPath, server.url("/first.json"));
    EXPECT_EQ(first->backgroundColor, engine::Color3B(10, 20, 30));
    ASSERT_EQ(first->registeredWidgets.size(), 1u);
    auto* jump = dynamic_cast<Jump*>(first->registeredWidgets[0]);
    ASSERT_NE(jump, nullptr);

    // Its jump's image is a URL too; once it is here the jump can be tapped.
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    input.touchBegan(0, kJumpPoint);
    input.touchEnded(0, kJumpPoint);
    ASSERT_TRUE(waitForStackSize(3));
    Navigate2D* second = top();
    EXPECT_TRUE(second->isRemote);
    EXPECT_EQ(second->screenPath, server.url("/second.json"));
    EXPECT_EQ(director()->getSceneAt(1), first);
    EXPECT_EQ(server.hits("/button.png"), 1);
}

// As in a web browser the later of two openings wins: the first, answered after the user went on to
// the second screen, opens nothing there, and is kept, so opening it again shows it at once.
TEST_F(RemoteScreenTest, AnAnswerForAScreenTheUserHasLeftOpensNothingAndIsKept) {
    server.hold("/first.json");
    velnorzui::openScreen(server.url("/first.json"), true);
    velnorzui::openScreen(server.url("/second.json"), true);
    ASSERT_TRUE(waitForStackSize(2)) << "the second does not wait behind the held first";
    server.release("/first.json");
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(3);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    EXPECT_EQ(dynamic_cast<Navigate2D*>(director()->getSceneAt(1))->screenPath, server.url("/second.json"));
    ASSERT_NE(velnorzui::ScreenDocuments::shared().kept(server.url("/first.json")), nullptr);

    velnorzui::openScreen(server.url("/first.json"), true);
    stepFrames(1);
    ASSERT_EQ(director()->getSceneStackSize(), 3u);
    EXPECT_EQ(dynamic_cast<Navigate2D*>(director()->getSceneAt(2))->screenPath, server.url("/first.json"));
    EXPECT_EQ(server.hits("/first.json"), 1);
}

TEST_F(RemoteScreenTest, FetchScreenCallsBackOnceWithTheBuiltScreen) {
    // Each screen handed over is autoreleased: kept here past the frame.
    std::vector<Navigate2D*> ready;
    const auto keep = [&ready](Navigate2D* screen) {
        screen->retain();
        ready.push_back(screen);
    };
    velnorzui::fetchScreen(server.url("/second.json"), keep);
    velnorzui::fetchScreen(server.url("/no-such-screen.json"), keep);
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(ready[0]->isRemote);
    EXPECT_EQ(ready[0]->screenPath, server.url("/second.json"));
    EXPECT_EQ(director()->getSceneStackSize(), 1u) << "fetchScreen itself pushes nothing";
    for (Navigate2D* screen : ready) {
        screen->release();
    }
}

// The screen's first frame would be a frame late for them: the pictures near its view are asked
// for in the frame that built it, and only those.
TEST_F(RemoteScreenTest, AFetchedScreenAsksForThePicturesNearItsViewInTheFrameThatBuiltIt) {
    auto imageWidget = [this](int x, const char* path) {
        return R"({"widget": "image", "x": )" + std::to_string(x) +
               R"(, "y": 320, "images": [{"target_scale": 1, "image_path": ")" + server.url(path) + R"("}]})";
    };
    server.serve(
        "/pictures.json",
        R"({"widgets": [)" + imageWidget(480, "/button.png") + ", " + imageWidget(100000, "/far.png") + "]}",
        "application/json");
    bool pushed = false;
    velnorzui::fetchScreen(server.url("/pictures.json"), [this, &pushed](Navigate2D* screen) {
        director()->pushScene(screen);
        pushed = true;
    });
    ASSERT_TRUE(stepFramesUntil([&pushed] { return pushed; }));
    // Asked for in that frame: on its way, or from a server this near already answered within it.
    const std::size_t pending = engine::network::HttpClient::getInstance()->getPendingRequestCount();
    EXPECT_TRUE(pending == 1u || (pending == 0u && server.hits("/button.png") == 1))
        << "the near picture is on its way; pending " << pending;
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_EQ(server.hits("/button.png"), 1);
    EXPECT_EQ(server.hits("/far.png"), 0);
}

}  // namespace

// A published site names its pictures and screens relative to the document that holds them, so it
// can be served from any folder of any server.
TEST_F(RemoteScreenTest, RelativeLinksOfAFetchedScreenLeadToWhereTheyPointFromIt) {
    const std::vector<std::uint8_t> button =
        encodeImage(ImageFileType::PNG, 120, 80, solidRgba(120, 80, 30, 200, 30));
    server.serve("/site/pictures/button.png", std::string(button.begin(), button.end()), "image/png");
    server.serve("/site/album/index.json",
                 R"({"widgets": [{"widget": "jump", "x": 480, "y": 320,
                     "image_normal": "../pictures/button.png",
                     "target_view": {"x": 400, "y": 280, "width": 180, "height": 120},
                     "screen_path": "screens/one.json"}]})",
                 "application/json");
    server.serve("/site/album/screens/one.json", R"({"widgets": []})", "application/json");

    velnorzui::openScreen(server.url("/site/album/index.json"), true);
    ASSERT_TRUE(waitForStackSize(2));
    ASSERT_EQ(top()->registeredWidgets.size(), 1u);
    auto* jump = dynamic_cast<Jump*>(top()->registeredWidgets[0]);
    ASSERT_NE(jump, nullptr);
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    EXPECT_EQ(server.hits("/site/pictures/button.png"), 1);

    input.touchBegan(0, kJumpPoint);
    input.touchEnded(0, kJumpPoint);
    ASSERT_TRUE(waitForStackSize(3));
    EXPECT_EQ(top()->screenPath, server.url("/site/album/screens/one.json"));
}

// A screen named on the command line is asked for before the first frame, while the home screen
// is only about to run. Its answer may come in that very frame, before the home screen runs (a
// copy kept from an earlier visit comes at once): it opens over the home screen all the same.
class StartScreenFetchTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        server.serve("/start.json", R"({"background_color": {"r": 10, "g": 20, "b": 30}, "widgets": []})",
                     "application/json");
    }
};

TEST_F(StartScreenFetchTest, AnAnswerBeforeTheHomeScreenRunsOpensOnceItRuns) {
    const std::string url = server.url("/start.json");
    // Kept from an earlier visit: asking for it again answers at once, inside the request.
    velnorzui::ScreenDocuments::shared().prefetch(url);
    ASSERT_TRUE(stepFramesUntil([&url] { return !velnorzui::ScreenDocuments::shared().isOnItsWay(url); }));
    ASSERT_EQ(server.hits("/start.json"), 1);

    Navigate2D* home = Navigate2D::create();
    director()->runWithScene(home);
    ASSERT_EQ(director()->getRunningScene(), nullptr);
    velnorzui::fetchScreen(url, [](Navigate2D* scene) { engine::Director::getInstance()->pushScene(scene); });

    ASSERT_TRUE(stepFramesUntil([this] { return director()->getSceneStackSize() == 2; }))
        << "the answer that came before the home screen ran was dropped";
    ASSERT_TRUE(
        stepFramesUntil([this] { return director()->getRunningScene() == director()->getSceneAt(1); }));
    EXPECT_EQ(director()->getSceneAt(0), home);
    auto* opened = dynamic_cast<Navigate2D*>(director()->getRunningScene());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->screenPath, url);
    EXPECT_EQ(opened->backgroundColor, engine::Color3B(10, 20, 30));
    EXPECT_EQ(server.hits("/start.json"), 1);
}
