// What a user waiting for a screen is shown, headless: the ring turns from the tap or refresh
// until the screen is shown or the fetch fails or is dropped, and a failure brings a notice that
// says what failed and fades. The network is a scripted transport, so every step is the test's.
#include "screens/LoadingFeedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/ShowcaseScene.h"
#include "app/WidgetRegistration.h"
#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/network/ScriptedHttpTransport.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"

namespace {

using engine::Rect;
using engine::Vec2;
using engine::network::HttpClient;
using engine::network::HttpErrorKind;
using engine::network::ScriptedHttpTransport;
using engine::network::TransferOutcome;
using engine::network::TransferScript;
using velnorzui::LoadingFeedback;
using velnorzui::LoadingStatus;
using velnorzui::Navigate2D;

constexpr const char* kScreenUrl = "http://127.0.0.1:1/screen.json";
const Vec2 kRefreshButton(128, 608);
// The ring's place in the bar: right of the home button, in window points.
const Vec2 kRingInBar(256, 608);
constexpr const char* kDocument = R"({"background_color": {"r": 10, "g": 20, "b": 30}})";

LoadingFeedback* feedbackOf(const Navigate2D* scene) {
    for (engine::Node* child : scene->getChildren()) {
        if (auto* feedback = dynamic_cast<LoadingFeedback*>(child)) {
            return feedback;
        }
    }
    return nullptr;
}

// Screens built from documents, with the shipped resources (the ring and the font), on a
// headless director whose HTTP client performs nothing until the test says so.
class LoadingFeedbackTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        LoadingStatus::shared().reset();
        velnorzui::registerWidgetFactories();
        HttpClient::createInstance(std::make_unique<ScriptedHttpTransport>(script));
        root = Navigate2D::create();
        director()->runWithScene(root);
        stepFrames(1);
    }
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        LoadingStatus::shared().reset();
    }

    Navigate2D* running() const { return static_cast<Navigate2D*>(director()->getRunningScene()); }

    // A screen fetched from kScreenUrl, on top of the stack.
    Navigate2D* openRemoteScreen(const char* document = kDocument) {
        Navigate2D* screen = velnorzui::buildScreen(document, true);
        screen->screenPath = kScreenUrl;
        director()->pushScene(screen);
        stepFrames(1);
        return screen;
    }

    // Presses refresh and steps until the transport has the screen's transfer.
    void refreshAndWaitForTheTransfer() {
        input.click(kRefreshButton);
        for (int frame = 0; frame < 5 && script.runningCount() == 0; ++frame) {
            stepFrames(1);
        }
        ASSERT_EQ(script.runningCount(), 1u);
        ASSERT_EQ(script.running()[0].url, kScreenUrl);
    }

    // Steps frames until the feedback shows a notice (or a few frames have passed).
    // A tapped jump's document is asked for at the tap and its screen opens once the glide is
    // over, so a fetch may end some frames after its answer.
    void stepUntilTheFetchEnds() {
        for (int frame = 0; frame < 400 && LoadingStatus::shared().fetchesInFlight() > 0; ++frame) {
            stepFrames(1);
        }
        stepFrames(2);
    }

    TransferScript script;
    Navigate2D* root = nullptr;
    testsupport::InputInjector input;
};

// [SECTION] From refresh to the end of the fetch ------------------------------------------------

struct FetchEnd {
    const char* name;
    // How the transfer ends.
    bool succeed;
    std::string body;
    long status;
    HttpErrorKind kind;
    // What the user sees then.
    bool screenReplaced;
    const char* notice;  // empty: none
};

void PrintTo(const FetchEnd& end, std::ostream* out) {
    *out << end.name;
}

class LoadingFeedbackEndTest : public LoadingFeedbackTest, public ::testing::WithParamInterface<FetchEnd> {};

TEST_P(LoadingFeedbackEndTest, RingTurnsInTheToolbarUntilTheFetchEndsAndAFailureSaysWhatFailed) {
    const FetchEnd& end = GetParam();
    Navigate2D* screen = openRemoteScreen();
    // Kept for the checks after it has been replaced.
    screen->retain();
    LoadingFeedback* feedback = feedbackOf(screen);
    ASSERT_NE(feedback, nullptr);
    ASSERT_NE(feedback->ring(), nullptr) << "the ring's picture ships with the program";
    EXPECT_FALSE(feedback->isRingShown());

    refreshAndWaitForTheTransfer();
    stepFrames(1);
    EXPECT_TRUE(feedback->isRingShown());
    EXPECT_TRUE(LoadingStatus::shared().isLoading(screen));
    const Vec2 ring = feedback->ring()->getPosition();
    EXPECT_NEAR(ring.x, kRingInBar.x, 0.01f);
    EXPECT_NEAR(ring.y, kRingInBar.y, 0.01f);

    TransferOutcome outcome;
    outcome.succeed = end.succeed;
    outcome.body.assign(end.body.begin(), end.body.end());
    outcome.responseCode = end.status;
    outcome.errorKind = end.kind;
    if (!end.succeed) {
        outcome.error = "scripted failure";
    }
    ASSERT_TRUE(script.finish(kScreenUrl, std::move(outcome)));
    stepUntilTheFetchEnds();

    EXPECT_EQ(LoadingStatus::shared().fetchesInFlight(), 0u);
    EXPECT_FALSE(feedback->isRingShown());
    EXPECT_EQ(running() != screen, end.screenReplaced);
    EXPECT_EQ(director()->getSceneStackSize(), 2u) << "refresh keeps the depth";
    LoadingFeedback* shown = feedbackOf(running());
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isRingShown());
    const std::string expected = end.notice;
    EXPECT_EQ(shown->isNoticeShown(), !expected.empty());
    if (!expected.empty()) {
        ASSERT_NE(shown->noticeLabel(), nullptr);
        EXPECT_EQ(shown->noticeLabel()->getString(), expected);
    }
    screen->release();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LoadingFeedbackEndTest,
    ::testing::Values(FetchEnd{"ShownWithoutANotice", true, kDocument, 200, HttpErrorKind::None, true, ""},
                      FetchEnd{"NotFound", false, "<html>404</html>", 404, HttpErrorKind::HttpStatus, false,
                               "Could not load 127.0.0.1:1/screen.json: the server answered 404"},
                      FetchEnd{"ServerError", false, "", 503, HttpErrorKind::HttpStatus, false,
                               "Could not load 127.0.0.1:1/screen.json: the server answered 503"},
                      FetchEnd{"Refused", false, "", 0, HttpErrorKind::ConnectionRefused, false,
                               "Could not load 127.0.0.1:1/screen.json: the server refused the connection"},
                      FetchEnd{"TimedOut", false, "", 0, HttpErrorKind::TimedOut, false,
                               "Could not load 127.0.0.1:1/screen.json: the server did not answer in time"},
                      FetchEnd{"SecureConnection", false, "", 0, HttpErrorKind::SecureConnection, false,
                               "Could not load 127.0.0.1:1/screen.json: the secure connection failed"},
                      FetchEnd{"EmptyAnswer", true, "", 200, HttpErrorKind::None, false,
                               "Could not load 127.0.0.1:1/screen.json: the server sent nothing"},
                      // A page that is no screen leaves the screen there was, and says so.
                      FetchEnd{"UnreadableDocument", true, "<html>not a screen</html>", 200,
                               HttpErrorKind::None, false,
                               "Could not load 127.0.0.1:1/screen.json: the screen could not be read"},
                      FetchEnd{"JsonThatIsNoScreen", true, R"({"error": "no such page"})", 200,
                               HttpErrorKind::None, false,
                               "Could not load 127.0.0.1:1/screen.json: the screen could not be read"}),
    [](const ::testing::TestParamInfo<FetchEnd>& caseInfo) { return std::string(caseInfo.param.name); });

// [SECTION] Drops -------------------------------------------------------------------------------

TEST_F(LoadingFeedbackTest, FetchDroppedWithTheClientStopsTheRingWithoutANotice) {
    Navigate2D* screen = openRemoteScreen();
    refreshAndWaitForTheTransfer();
    stepFrames(1);
    ASSERT_TRUE(feedbackOf(screen)->isRingShown());

    // The client abandons its transfers and lets its requests go, their handlers with them.
    HttpClient::destroyInstance();
    stepFrames(1);
    EXPECT_EQ(LoadingStatus::shared().fetchesInFlight(), 0u);
    EXPECT_FALSE(feedbackOf(screen)->isRingShown());
    EXPECT_FALSE(feedbackOf(screen)->isNoticeShown());
    EXPECT_EQ(running(), screen);
}

TEST_F(LoadingFeedbackTest, RingOfAScreenLeftWhileItLoadedIsNotCarriedToTheNextScreen) {
    Navigate2D* screen = openRemoteScreen();
    refreshAndWaitForTheTransfer();
    stepFrames(1);
    ASSERT_TRUE(feedbackOf(screen)->isRingShown());

    director()->popToRootScene();  // home, before the document came
    Navigate2D* other = openRemoteScreen();
    stepFrames(2);
    EXPECT_FALSE(feedbackOf(other)->isRingShown()) << "nothing was asked for from this screen";

    // The refreshed screen is gone: its document changes nothing and tells nothing.
    ASSERT_TRUE(script.succeed(kScreenUrl, kDocument));
    stepUntilTheFetchEnds();
    EXPECT_EQ(running(), other);
    EXPECT_EQ(LoadingStatus::shared().fetchesInFlight(), 0u);
    EXPECT_FALSE(feedbackOf(other)->isNoticeShown());
}

TEST_F(LoadingFeedbackTest, AnAddressThatCannotBeFetchedFailsAtOnceWithANotice) {
    Navigate2D* screen = openRemoteScreen();
    screen->screenPath = "screens/relative.json";  // a remote screen's link is used unchanged
    input.click(kRefreshButton);
    stepFrames(2);
    EXPECT_TRUE(script.started().empty());
    EXPECT_EQ(LoadingStatus::shared().fetchesInFlight(), 0u);
    ASSERT_TRUE(feedbackOf(screen)->isNoticeShown());
    EXPECT_EQ(feedbackOf(screen)->noticeLabel()->getString(),
              "Could not load screens/relative.json: this is not an address the program can open");
}

// [SECTION] Pictures ----------------------------------------------------------------------------

TEST_F(LoadingFeedbackTest, PicturesOnTheirWayTurnNoRingAndAFailedPictureBringsNoNotice) {
    const char* document = R"({"widgets": [
        {"widget": "image", "x": 480, "y": 320,
         "images": [{"target_scale": 1, "image_path": "http://127.0.0.1:1/picture.png"}]},
        {"widget": "jump", "x": 200, "y": 200, "image_normal": "http://127.0.0.1:1/button.png",
         "target_view": {"x": 0, "y": 0, "width": 100, "height": 100}}]})";
    Navigate2D* screen = openRemoteScreen(document);
    stepFrames(3);
    ASSERT_EQ(script.runningCount(), 2u) << "both pictures are on their way";
    EXPECT_FALSE(feedbackOf(screen)->isRingShown());
    EXPECT_EQ(LoadingStatus::shared().fetchesInFlight(), 0u);

    ASSERT_TRUE(script.fail("http://127.0.0.1:1/picture.png", "refused", 0, HttpErrorKind::NoAnswer));
    ASSERT_TRUE(script.fail("http://127.0.0.1:1/button.png", "not found", 404, HttpErrorKind::HttpStatus));
    stepFrames(3);
    EXPECT_FALSE(feedbackOf(screen)->isRingShown());
    EXPECT_FALSE(feedbackOf(screen)->isNoticeShown());
}

// [SECTION] The ring and the notice over time ---------------------------------------------------

TEST_F(LoadingFeedbackTest, RingTurnsFrameByFrameAndFollowsTheBarWhenTheToolbarMoves) {
    Navigate2D* screen = openRemoteScreen();
    refreshAndWaitForTheTransfer();
    stepFrames(1);
    LoadingFeedback* feedback = feedbackOf(screen);
    ASSERT_TRUE(feedback->isRingShown());

    const float before = feedback->ring()->getRotation();
    stepFrames(15);  // a quarter of a second: a quarter turn
    const float turned = std::fmod(feedback->ring()->getRotation() - before + 360.0f, 360.0f);
    EXPECT_NEAR(turned, 90.0f, 1.0f);

    // The bar is laid out anew (a window of another size): the ring keeps its place in it.
    engine::Node* bar = nullptr;
    for (engine::Node* child : screen->getChildren()) {
        auto* layer = dynamic_cast<engine::LayerColor*>(child);
        if (layer != nullptr && layer->getContentSize().height == 64) {
            bar = layer;
        }
    }
    ASSERT_NE(bar, nullptr);
    bar->setPosition(0, 400);
    stepFrames(1);
    EXPECT_NEAR(feedback->ring()->getPosition().x, 256.0f, 0.01f);
    EXPECT_NEAR(feedback->ring()->getPosition().y, 432.0f, 0.01f);
}

TEST_F(LoadingFeedbackTest, NoticeStaysFourSecondsFadesOverOneAndANewFailureStartsAfresh) {
    Navigate2D* screen = openRemoteScreen();
    LoadingFeedback* feedback = feedbackOf(screen);
    LoadingStatus::shared().showNotice("Could not load a: the server did not answer");
    stepFrames(1);
    ASSERT_TRUE(feedback->isNoticeShown());
    const std::uint8_t full = feedback->noticeBox()->getOpacity();
    EXPECT_GT(full, 200);
    EXPECT_EQ(feedback->noticeLabel()->getOpacity(), 255);

    stepFrames(60 * 4 - 2);  // just under four seconds
    EXPECT_EQ(feedback->noticeBox()->getOpacity(), full);
    stepFrames(30);  // half way through the fade
    EXPECT_TRUE(feedback->isNoticeShown());
    EXPECT_NEAR(feedback->noticeLabel()->getOpacity(), 128, 8);
    EXPECT_LT(feedback->noticeBox()->getOpacity(), full);

    LoadingStatus::shared().showNotice("Could not load b: the server answered 404");
    stepFrames(1);
    EXPECT_EQ(feedback->noticeLabel()->getString(), "Could not load b: the server answered 404");
    EXPECT_EQ(feedback->noticeLabel()->getOpacity(), 255);
    stepFrames(60 * 5 + 2);
    EXPECT_FALSE(feedback->isNoticeShown());
    EXPECT_TRUE(LoadingStatus::shared().noticeText().empty());
}

TEST_F(LoadingFeedbackTest, NoticeSitsCentredAboveTheFootOfTheWindow) {
    Navigate2D* screen = openRemoteScreen();
    LoadingStatus::shared().showNotice("Could not load example.org: the server did not answer");
    stepFrames(1);
    const engine::LayerColor* box = feedbackOf(screen)->noticeBox();
    ASSERT_TRUE(feedbackOf(screen)->isNoticeShown());
    const Rect bounds = box->getBoundingBox();
    const engine::Label* label = feedbackOf(screen)->noticeLabel();
    EXPECT_NEAR(bounds.getMidX(), 480.0f, 0.5f);
    EXPECT_GT(bounds.getMinY(), 0.0f);
    EXPECT_LT(bounds.getMaxY(), 640.0f / 2);
    EXPECT_GT(bounds.size.width, label->getContentSize().width) << "the text lies inside its box";
    EXPECT_GT(bounds.size.height, label->getContentSize().height);
}

// [SECTION] The home screen ---------------------------------------------------------------------

class ShowcaseLoadingTest : public LoadingFeedbackTest {
  protected:
    void SetUp() override {
        LoadingFeedbackTest::SetUp();
        setenv("VELNORZUI_SHOWCASE_URL", "http://127.0.0.1:1", 1);
        showcase = velnorzui::createShowcaseScene();
        ASSERT_NE(showcase, nullptr);
        director()->replaceScene(showcase);
        stepFrames(1);
    }
    void TearDown() override {
        unsetenv("VELNORZUI_SHOWCASE_URL");
        LoadingFeedbackTest::TearDown();
    }

    // Taps the first feed's jump and steps until the view has glided onto it and the feed's
    // transfer has started.
    void tapTheFirstFeed() {
        input.click(Vec2(480, 192));
        for (int frame = 0; frame < 400 && script.runningCount() == 0; ++frame) {
            stepFrames(1);
        }
        ASSERT_EQ(script.runningCount(), 1u);
        ASSERT_EQ(script.running()[0].url, "http://127.0.0.1:1/r_aww.json");
        stepFrames(1);
    }

    Navigate2D* showcase = nullptr;
};

TEST_F(ShowcaseLoadingTest, RingTurnsBesideTheTappedJumpInsideTheWindowUntilTheFeedFails) {
    tapTheFirstFeed();
    LoadingFeedback* feedback = feedbackOf(showcase);
    ASSERT_NE(feedback, nullptr);
    ASSERT_TRUE(feedback->isRingShown());

    // Beside the jump as the zoomed view shows it, not over it, and whole inside the window.
    const engine::Node* jump = showcase->registeredWidgets[1];
    const Rect jumpInWindow =
        showcase->contentLayer->getNodeToWorldTransform().applyToRect(jump->getSubtreeBoundsInParent());
    const Rect ring = feedback->ring()->getBoundingBox();
    EXPECT_FALSE(ring.intersectsRect(jumpInWindow));
    const float gap = std::fmax(
        std::fmax(jumpInWindow.getMinX() - ring.getMaxX(), ring.getMinX() - jumpInWindow.getMaxX()),
        std::fmax(jumpInWindow.getMinY() - ring.getMaxY(), ring.getMinY() - jumpInWindow.getMaxY()));
    EXPECT_LT(gap, 30.0f) << "the ring stays close to the jump";
    EXPECT_GE(ring.getMinX(), 0.0f);
    EXPECT_GE(ring.getMinY(), 0.0f);
    EXPECT_LE(ring.getMaxX(), 960.0f);
    EXPECT_LE(ring.getMaxY(), 640.0f);

    ASSERT_TRUE(script.fail("http://127.0.0.1:1/r_aww.json", "refused", 0, HttpErrorKind::ConnectionRefused));
    stepUntilTheFetchEnds();
    EXPECT_EQ(running(), showcase) << "the home screen stays as it was";
    EXPECT_FALSE(feedback->isRingShown());
    ASSERT_TRUE(feedback->isNoticeShown());
    EXPECT_EQ(feedback->noticeLabel()->getString(),
              "Could not load 127.0.0.1:1/r_aww.json: the server refused the connection");
}

TEST_F(ShowcaseLoadingTest, TheTapAsksForTheFeedAtOnceWhileTheViewGlidesOntoTheJump) {
    input.click(Vec2(480, 192));
    stepFrames(1);
    ASSERT_EQ(script.runningCount(), 1u) << "asked for in the frame of the tap";
    EXPECT_GT(showcase->pendingTaskCount(), 0u) << "the glide is still on";
    ASSERT_TRUE(feedbackOf(showcase)->isRingShown());
    ASSERT_TRUE(script.succeed("http://127.0.0.1:1/r_aww.json", kDocument));
    stepUntilTheFetchEnds();
    EXPECT_NE(running(), showcase) << "opened once the glide was over";
    EXPECT_EQ(script.started().size(), 1u) << "the document was fetched once";
}

TEST_F(ShowcaseLoadingTest, TheFeedShownStopsTheRingOnTheHomeScreen) {
    tapTheFirstFeed();
    ASSERT_TRUE(feedbackOf(showcase)->isRingShown());
    ASSERT_TRUE(script.succeed("http://127.0.0.1:1/r_aww.json", kDocument));
    stepUntilTheFetchEnds();
    EXPECT_NE(running(), showcase);
    EXPECT_FALSE(feedbackOf(showcase)->isRingShown());
    EXPECT_FALSE(feedbackOf(running())->isNoticeShown());
}

}  // namespace
