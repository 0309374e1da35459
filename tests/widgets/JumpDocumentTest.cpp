#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "navigation/Navigate2D.h"
#include "screens/LoadingStatus.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenDocuments.h"
#include "support/InputInjector.h"
#include "support/NetworkScreenTest.h"
#include "support/TestImages.h"
#include "widgets/Jump.h"
#include "widgets/JumpCoverage.h"

// A tap's road from the jump to the screen it opens over HTTP: the document is asked for at the
// tap, while the view glides, and the screen opens in the frame where both the glide has come to
// rest and the document is here; and the jump's document is asked for ahead of any tap once the
// jump covers about a quarter of the window.

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using velnorzui::LoadingStatus;
using velnorzui::Navigate2D;
using velnorzui::ScreenDocuments;
using velnorzui::widgets::Jump;

// The jump sits at the window's centre on a canvas seen at scale 1; its picture is 100 x 60.
const Vec2 kJumpPosition(480.0f, 320.0f);
constexpr int kPictureWidth = 100;
constexpr int kPictureHeight = 60;
// Far away and deep: the glide there takes many frames.
const Rect kTargetView(4000.0f, 3000.0f, 96.0f, 64.0f);
constexpr int kFrameCap = 3000;
constexpr std::chrono::seconds kServerDeadline(15);

class JumpDocumentTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        picturePath =
            files.write("jump.png", encodeImage(ImageFileType::PNG, kPictureWidth, kPictureHeight,
                                                solidRgba(kPictureWidth, kPictureHeight, 0, 0, 255)));
        server.serve("/feed.json", R"({"background_color": {"r": 10, "g": 20, "b": 30}, "widgets": []})",
                     "application/json");
        home = runFreshScene(false);
    }

    std::string documentUrl() const { return server.url("/feed.json"); }

    Jump* placeJump() {
        Jump* jump = Jump::create();
        jump->setPosition(kJumpPosition);
        velnorzui::attachWidget(jump, home);
        jump->setNormalImage(picturePath);
        jump->_targetView = kTargetView;
        const std::string url = documentUrl();
        jump->_screenCreator = [url] { return velnorzui::openScreen(url, true); };
        jump->setTargetDocument([url] { return url; });
        return jump;
    }

    // The share of the window the jump's picture covers as the view is now.
    float shareShown() const {
        const Rect picture(kJumpPosition.x - kPictureWidth / 2.0f, kJumpPosition.y - kPictureHeight / 2.0f,
                           kPictureWidth, kPictureHeight);
        return velnorzui::widgets::windowShareShown(
            home->contentLayer->getNodeToWorldTransform().applyToRect(picture), director()->getVisibleSize());
    }

    void tapJump() {
        const Vec2 point = home->contentLayer->convertToWorldSpace(kJumpPosition);
        input.touchBegan(0, point);
        input.touchEnded(0, point);
    }

    // Runs the frame that takes up the tap (in the program, input is read at the start of that
    // frame, before the requests of the frame go out), then waits without another frame until the
    // server has been asked for the document.
    bool serverAskedInTheTapsFrame() {
        director()->mainLoop(testsupport::kFrameSeconds);
        const auto end = std::chrono::steady_clock::now() + kServerDeadline;
        while (server.hits("/feed.json") == 0) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The frames (counted from 1 after the tap's frame) in which the view came to rest, in which the
    // document was first kept, and in which the opened screen became the running one.
    struct Timeline {
        std::optional<int> rested;
        std::optional<int> documentHere;
        std::optional<int> opened;
    };

    // Steps one frame at a time, `beforeFrame` running before each, until the screen has opened.
    Timeline stepUntilOpened(const std::function<void(int frame, const Timeline&)>& beforeFrame = {}) {
        Timeline timeline;
        for (int frame = 1; frame <= kFrameCap && !timeline.opened; ++frame) {
            if (beforeFrame) {
                beforeFrame(frame, timeline);
            }
            director()->mainLoop(testsupport::kFrameSeconds);
            if (!timeline.rested && home->pendingTaskCount() == 0) {
                timeline.rested = frame;
            }
            if (!timeline.documentHere && ScreenDocuments::shared().kept(documentUrl()) != nullptr) {
                timeline.documentHere = frame;
            }
            if (director()->getRunningScene() != home) {
                timeline.opened = frame;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return timeline;
    }

    void expectOpenedWhenBothAreDone(const Timeline& timeline) {
        ASSERT_TRUE(timeline.rested && timeline.documentHere && timeline.opened);
        EXPECT_EQ(*timeline.opened, std::max(*timeline.rested, *timeline.documentHere))
            << "rested in frame " << *timeline.rested << ", document here in frame "
            << *timeline.documentHere;
        auto* opened = dynamic_cast<Navigate2D*>(director()->getRunningScene());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->screenPath, documentUrl());
        EXPECT_EQ(director()->getSceneStackSize(), 2u);
    }

    testsupport::TemporaryDirectory files;
    testsupport::InputInjector input;
    std::string picturePath;
    Navigate2D* home = nullptr;
};

TEST_F(JumpDocumentTest, ATapAsksForTheDocumentAtOnceTheRingTurnsAndTheScreenOpensWhenTheServerLetsGo) {
    server.hold("/feed.json");
    placeJump();
    stepFrames(1);
    tapJump();
    EXPECT_TRUE(ScreenDocuments::shared().isOnItsWay(documentUrl()));
    EXPECT_TRUE(LoadingStatus::shared().isLoading(home)) << "the ring turns from the tap";
    ASSERT_TRUE(serverAskedInTheTapsFrame()) << "the request goes out in the frame of the tap";
    EXPECT_EQ(home->pendingTaskCount(), 1u) << "the open action waits for the glide";

    bool releasedAfterTheRest = false;
    const Timeline timeline = stepUntilOpened([&](int, const Timeline& sofar) {
        if (sofar.rested && !releasedAfterTheRest) {
            // The glide is over and the document still held: the ring still turns.
            EXPECT_TRUE(LoadingStatus::shared().isLoading(home));
            EXPECT_EQ(director()->getRunningScene(), home);
            releasedAfterTheRest = true;
            server.release("/feed.json");
        }
    });
    EXPECT_TRUE(releasedAfterTheRest);
    expectOpenedWhenBothAreDone(timeline);
    EXPECT_FALSE(LoadingStatus::shared().isLoading(home));
    EXPECT_EQ(server.hits("/feed.json"), 1);
}

TEST_F(JumpDocumentTest, ADocumentThatCameDuringTheGlideOpensInTheFrameTheViewComesToRest) {
    server.hold("/feed.json");
    placeJump();
    stepFrames(1);
    tapJump();
    ASSERT_TRUE(serverAskedInTheTapsFrame());
    server.release("/feed.json");
    const Timeline timeline = stepUntilOpened();
    expectOpenedWhenBothAreDone(timeline);
    EXPECT_EQ(server.hits("/feed.json"), 1);
}

// The document that comes while the view glides is handed to nobody: it waits on its request,
// the ring still turning, until the opening takes it up in the frame the view comes to rest.
TEST_F(JumpDocumentTest, ADocumentThatCameDuringTheGlideWaitsForTheOpeningThatTakesItUp) {
    server.hold("/feed.json");
    placeJump();
    stepFrames(1);
    tapJump();
    ASSERT_TRUE(serverAskedInTheTapsFrame());
    server.release("/feed.json");
    // A frame runs only once the finished transfer waits to be handed over, so the glide moves on
    // by those few frames alone, however slow the machine.
    const auto end = std::chrono::steady_clock::now() + kServerDeadline;
    while (engine::network::HttpClient::getInstance()->getPendingRequestCount() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), end);
        if (director()->getScheduler()->hasQueuedFunctions()) {
            director()->mainLoop(testsupport::kFrameSeconds);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(home->pendingTaskCount(), 1u) << "the glide goes on";
    EXPECT_EQ(ScreenDocuments::shared().kept(documentUrl()), nullptr) << "nobody took the answer";
    EXPECT_TRUE(LoadingStatus::shared().isLoading(home));
    const Timeline timeline = stepUntilOpened();
    ASSERT_TRUE(timeline.rested && timeline.opened);
    EXPECT_EQ(*timeline.opened, *timeline.rested);
    EXPECT_NE(ScreenDocuments::shared().kept(documentUrl()), nullptr) << "kept for the way back";
    EXPECT_FALSE(LoadingStatus::shared().isLoading(home));
    EXPECT_EQ(server.hits("/feed.json"), 1);
}

// The answer belongs to the screen that asked: when the user has gone on to another screen before
// it came, coming back opens nothing, and the ring beside the jump has stopped.
TEST_F(JumpDocumentTest, ATapWhoseScreenWasLeftBeforeItsDocumentCameOpensNothing) {
    server.hold("/feed.json");
    placeJump();
    stepFrames(1);
    tapJump();
    ASSERT_TRUE(serverAskedInTheTapsFrame());
    ASSERT_TRUE(stepFramesUntil([this] { return home->pendingTaskCount() == 0; })) << "the glide rests";
    runFreshScene(false);  // another screen on top
    server.release("/feed.json");
    ASSERT_TRUE(stepFramesUntil(
        [] { return engine::network::HttpClient::getInstance()->getPendingRequestCount() == 0; }));
    director()->popScene();
    stepFrames(3);
    EXPECT_EQ(director()->getRunningScene(), home);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_FALSE(LoadingStatus::shared().isLoading(home));
    EXPECT_FALSE(ScreenDocuments::shared().isOnItsWay(documentUrl()));
    EXPECT_NE(ScreenDocuments::shared().kept(documentUrl()), nullptr)
        << "kept: asking again opens it at once";
    EXPECT_EQ(server.hits("/feed.json"), 1);
}

TEST_F(JumpDocumentTest, ADocumentHereBeforeTheTapTurnsNoRingAndOpensInTheFrameTheViewComesToRest) {
    placeJump();
    ScreenDocuments::shared().prefetch(documentUrl());
    ASSERT_TRUE(stepFramesUntil([this] { return ScreenDocuments::shared().kept(documentUrl()) != nullptr; }));
    tapJump();
    EXPECT_FALSE(LoadingStatus::shared().isLoading(home)) << "nothing to wait for but the glide: no ring";
    const Timeline timeline = stepUntilOpened(
        [this](int, const Timeline&) { EXPECT_FALSE(LoadingStatus::shared().isLoading(home)); });
    ASSERT_TRUE(timeline.rested && timeline.opened);
    EXPECT_EQ(*timeline.opened, *timeline.rested);
    EXPECT_GT(*timeline.rested, 10) << "the glide takes frames";
    EXPECT_EQ(server.hits("/feed.json"), 1);
}

// The view that shows the jump at `zoom`, its centre `offset` canvas units right of the jump's.
Rect viewAtZoom(float zoom, float offset) {
    const float width = 960.0f / zoom;
    const float height = 640.0f / zoom;
    return Rect(kJumpPosition.x + offset - width / 2, kJumpPosition.y - height / 2, width, height);
}

TEST_F(JumpDocumentTest, AJumpWhosePartInTheWindowCoversAQuarterOfItAsksForItsDocument) {
    // At scale 1 the whole 100 x 60 picture covers a quarter of the 960 x 640 window at zoom 5.06.
    // With its centre 50 canvas units left of the view's, only its right half is in the window.
    const struct {
        const char* name;
        float zoom;
        float offset;
        bool byWheelSteps;
        bool asked;
    } cases[] = {
        {"a fifth of the window", 4.5f, 0.0f, true, false},
        {"about a third", 5.6f, 0.0f, true, true},
        {"the whole window", 20.0f, 0.0f, false, true},
        {"a third of it, beside the view", 5.6f, 300.0f, false, false},
        {"deep, with a sixth of the window shown", 20.0f, 66.0f, false, false},
        {"half shown, zoomed in step by step", 8.0f, 50.0f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenDocuments::shared().reset();
        home = runFreshScene(false);
        placeJump();
        stepFrames(2);
        ASSERT_FALSE(ScreenDocuments::shared().isOnItsWay(documentUrl()));
        // As a wheel zooms in, a tenth at a time, the view's centre staying where it is: asked for
        // neither before the part shown reaches a quarter nor long after.
        for (float zoom = 1.0f; c.byWheelSteps && zoom < c.zoom; zoom *= 1.1f) {
            home->setViewRect(viewAtZoom(zoom, c.offset));
            stepFrames(1);
            const float shown = shareShown();
            const bool asked = ScreenDocuments::shared().isOnItsWay(documentUrl());
            EXPECT_FALSE(asked && shown < Jump::kPrefetchWindowShare) << "at zoom " << zoom;
            EXPECT_FALSE(!asked && shown > 1.6f * Jump::kPrefetchWindowShare) << "at zoom " << zoom;
        }
        home->setViewRect(viewAtZoom(c.zoom, c.offset));
        stepFrames(2);
        const bool asked = ScreenDocuments::shared().isOnItsWay(documentUrl()) ||
                           ScreenDocuments::shared().kept(documentUrl()) != nullptr;
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(JumpDocumentTest, AJumpThatCoversAQuarterWhenItsScreenOpensAsksAtOnce) {
    home->setViewRect(viewAtZoom(8.0f, 0.0f));
    stepFrames(1);
    placeJump();
    stepFrames(1);
    EXPECT_TRUE(ScreenDocuments::shared().isOnItsWay(documentUrl()));
}

TEST(JumpCoverageTest, TheShareShownCountsOnlyThePartOfThePictureInTheWindow) {
    const Size window(960, 640);
    const struct {
        const char* name;
        Rect picture;
        float share;
    } cases[] = {
        {"the window itself", Rect(0, 0, 960, 640), 1.0f},
        {"a quarter in the middle", Rect(240, 160, 480, 320), 0.25f},
        {"larger than the window", Rect(-5000, -3000, 20000, 9000), 1.0f},
        {"half out on the left", Rect(-240, 0, 480, 640), 0.25f},
        {"out below", Rect(0, -700, 960, 640), 0.0f},
        {"touching the edge", Rect(960, 0, 100, 100), 0.0f},
        {"no size", Rect(10, 10, 0, 100), 0.0f},
        {"not a number", Rect(std::nanf(""), 10, 100, 100), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(velnorzui::widgets::windowShareShown(c.picture, window), c.share, 1e-6f);
    }
    EXPECT_EQ(velnorzui::widgets::windowShareShown(Rect(0, 0, 960, 640), Size(0, 0)), 0.0f);
}

TEST(JumpCoverageTest, TheZoomsToLookAgainStartWhereTheWholePictureCoversTheShareAndGrowFromThere) {
    const Size window(960, 640);
    const struct {
        Size picture;
        float share;
        float firstZoom;
    } cases[] = {
        {Size(960, 640), 1.0f, 1.0f},
        {Size(480, 320), 0.25f, 1.0f},
        {Size(100, 60), 0.25f, 5.0596443f},
        {Size(0.001f, 0.002f), 0.25f, 277128.1f},
    };
    for (const auto& c : cases) {
        const std::vector<float> zooms =
            velnorzui::widgets::zoomsCoveringWindowShare(c.picture, c.share, window);
        ASSERT_EQ(zooms.size(), std::size_t(velnorzui::widgets::kShareZoomSteps));
        EXPECT_NEAR(zooms.front(), c.firstZoom, c.firstZoom * 1e-5f);
        EXPECT_NEAR(velnorzui::widgets::zoomCoveringWindowShare(c.picture, c.share, window), c.firstZoom,
                    c.firstZoom * 1e-5f);
        for (std::size_t i = 1; i < zooms.size(); ++i) {
            EXPECT_NEAR(zooms[i], zooms[i - 1] * velnorzui::widgets::kShareZoomStep, zooms[i] * 1e-5f);
        }
    }
    for (const Size& unusable : {Size(0, 60), Size(100, -1), Size(std::nanf(""), 60)}) {
        EXPECT_TRUE(velnorzui::widgets::zoomsCoveringWindowShare(unusable, 0.25f, window).empty());
    }
    EXPECT_TRUE(velnorzui::widgets::zoomsCoveringWindowShare(Size(100, 60), 0.0f, window).empty());
    EXPECT_TRUE(velnorzui::widgets::zoomsCoveringWindowShare(Size(100, 60), 0.25f, Size(0, 0)).empty());
}

}  // namespace
