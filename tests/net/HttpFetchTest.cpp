#include "net/HttpFetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/image/DecodePool.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpResponse.h"
#include "engine/renderer/Texture2D.h"
#include "navigation/Navigate2D.h"
#include "support/HeadlessDirector.h"
#include "support/NetworkScreenTest.h"
#include "support/RecordingWidget.h"
#include "support/TestImages.h"

namespace {

using engine::network::HttpClient;
using engine::network::HttpResponse;
using testsupport::RecordingWidget;
using testsupport::TestHttpServer;
using velnorzui::CallData;
using velnorzui::Navigate2D;

// What a completion saw, copied out of the record (which the queue deletes afterwards).
struct Delivered {
    std::string url;
    std::vector<char> body;
    float targetScale = 0.0f;
    Navigate2D* scene = nullptr;
    velnorzui::ZUINode* widget = nullptr;
    unsigned int frame = 0;
    int textureWidth = 0;
};

std::vector<char> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<char> withTerminator(const std::string& text) {
    std::vector<char> result = bytes(text);
    result.push_back('\0');
    return result;
}

// ---------------------------------------------------------------------------------------------------
// The handlers on their own, fed with responses made in the test: acceptance, hand-over and the
// watch on widgets and scenes.
// ---------------------------------------------------------------------------------------------------

struct ResponseCase {
    const char* name;
    bool hasResponse;
    bool succeed;
    std::string body;
    bool accepted;
};

const ResponseCase kResponseCases[] = {
    {"no response", false, false, "", false},
    {"failed with an HTML error page", true, false, "<html>404 Not Found</html>", false},
    {"succeeded with an empty body", true, true, "", false},
    {"succeeded with a body", true, true, "{}", true},
};

std::string pngFile(int width, int height) {
    const std::vector<std::uint8_t> file = testsupport::encodeImage(
        testsupport::ImageFileType::PNG, width, height, testsupport::solidRgba(width, height, 40, 80, 120));
    return {file.begin(), file.end()};
}

// Widget images are decoded before they are handed over: a body that is no picture is dropped too.
const ResponseCase kImageResponseCases[] = {
    {"no response", false, false, "", false},
    {"failed with an HTML error page", true, false, "<html>404 Not Found</html>", false},
    {"succeeded with an empty body", true, true, "", false},
    {"succeeded with HTML served as a picture", true, true, "<html>hello</html>", false},
    {"succeeded with a picture", true, true, pngFile(6, 4), true},
};
const ResponseCase& kPictureResponse = kImageResponseCases[4];

class FetchHandlerTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        home = runScene();
    }

    Navigate2D* runScene() {
        Navigate2D* scene = Navigate2D::create();
        if (director()->getSceneStackSize() == 0) {
            director()->runWithScene(scene);
        } else {
            director()->pushScene(scene);
        }
        stepFrames(1);
        return scene;
    }

    void respond(const engine::network::HttpRequestCallback& handler, const ResponseCase& c) {
        if (!c.hasResponse) {
            handler(nullptr, nullptr);
            return;
        }
        auto* response = new HttpResponse(nullptr);
        response->setSucceed(c.succeed);
        response->setResponseCode(c.succeed ? 200 : 404);
        response->setResponseData(bytes(c.body));
        handler(nullptr, response);
        response->release();
    }

    velnorzui::CallCompletion recorder() {
        return [this](CallData* record) {
            delivered.push_back({record->url, record->body, record->targetScale, record->scene,
                                 record->widget, director()->getTotalFrames(),
                                 record->texture != nullptr ? record->texture->getPixelsWide() : 0});
        };
    }

    // Pictures are decoded off the main thread: waits for the decodes asked for so far, then steps
    // the frame that hands their records to the scenes.
    void finishDecodes() {
        engine::DecodePool::getInstance()->waitUntilDecoded();
        stepFrames(1);
    }

    RecordingWidget* attachedWidget(Navigate2D* scene) {
        RecordingWidget* widget = RecordingWidget::create();
        velnorzui::attachWidget(widget, scene);
        return widget;
    }

    Navigate2D* home = nullptr;
    std::vector<Delivered> delivered;
};

TEST_F(FetchHandlerTest, ScreenDocumentIsAcceptedOnlyWhenSucceededAndNotEmpty) {
    for (const ResponseCase& c : kResponseCases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        const auto handler = velnorzui::makeScreenDocumentHandler("http://127.0.0.1:1/doc.json", recorder());
        respond(handler, c);
        // Never inside the handler: the record waits in the running scene's queue.
        EXPECT_TRUE(delivered.empty());
        EXPECT_EQ(home->pendingResponseCount(), c.accepted ? 1u : 0u);
        stepFrames(1);
        ASSERT_EQ(delivered.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(delivered[0].url, "http://127.0.0.1:1/doc.json");
            // "{}" travels as three bytes, the last one the terminator.
            EXPECT_EQ(delivered[0].body, withTerminator(c.body));
            EXPECT_EQ(delivered[0].scene, nullptr);
            EXPECT_EQ(delivered[0].widget, nullptr);
        }
    }
}

TEST_F(FetchHandlerTest, WidgetImageIsAcceptedOnlyWhenSucceededNotEmptyAndAPicture) {
    RecordingWidget* widget = attachedWidget(home);
    for (const ResponseCase& c : kImageResponseCases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        const auto handler =
            velnorzui::makeWidgetImageHandler("http://127.0.0.1:1/a.png", widget, 2.5f, recorder());
        respond(handler, c);
        EXPECT_TRUE(delivered.empty()) << "never inside the handler";
        // The frame that takes the decoded picture uploads it before the scenes' updates, so the
        // scene runs the completion in that frame, and only once.
        finishDecodes();
        ASSERT_EQ(delivered.size(), c.accepted ? 1u : 0u);
        stepFrames(1);
        ASSERT_EQ(delivered.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(delivered[0].url, "http://127.0.0.1:1/a.png");
            EXPECT_TRUE(delivered[0].body.empty()) << "the bytes went to the decoders";
            EXPECT_EQ(delivered[0].textureWidth, 6);
            EXPECT_FLOAT_EQ(delivered[0].targetScale, 2.5f);
            EXPECT_EQ(delivered[0].scene, home);
            EXPECT_EQ(delivered[0].widget, widget);
        }
    }
}

TEST_F(FetchHandlerTest, ScreenDocumentGoesToTheSceneRunningWhenItArrives) {
    const auto handler = velnorzui::makeScreenDocumentHandler("http://127.0.0.1:1/doc.json", recorder());
    Navigate2D* covering = runScene();
    respond(handler, kResponseCases[3]);
    EXPECT_EQ(home->pendingResponseCount(), 0u);
    EXPECT_EQ(covering->pendingResponseCount(), 1u);
    stepFrames(1);
    EXPECT_EQ(delivered.size(), 1u);
}

// A screen asked for at start-up (the command line's) from a fast server can be answered before
// the first frame, when the start scene is given but not yet running; the answer waits for it.
class BeforeTheFirstFrameTest : public FetchHandlerTest {
  protected:
    void SetUp() override { HeadlessDirectorTest::SetUp(); }
};

TEST_F(BeforeTheFirstFrameTest, ScreenDocumentAnsweredBeforeTheFirstFrameReachesTheStartScene) {
    Navigate2D* start = Navigate2D::create();
    director()->runWithScene(start);
    ASSERT_EQ(director()->getRunningScene(), nullptr);
    const auto handler = velnorzui::makeScreenDocumentHandler("http://127.0.0.1:1/doc.json", recorder());
    respond(handler, kResponseCases[3]);
    EXPECT_EQ(start->pendingResponseCount(), 1u);
    stepFrames(2);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(FetchHandlerTest, WidgetImageArrivingWhileCoveredWaitsForItsOwnScene) {
    RecordingWidget* widget = attachedWidget(home);
    const auto handler =
        velnorzui::makeWidgetImageHandler("http://127.0.0.1:1/a.png", widget, 1.0f, recorder());
    Navigate2D* covering = runScene();
    respond(handler, kPictureResponse);
    finishDecodes();
    EXPECT_EQ(home->pendingResponseCount(), 1u);
    EXPECT_EQ(covering->pendingResponseCount(), 0u);
    stepFrames(5);
    EXPECT_TRUE(delivered.empty()) << "a covered scene does not run its queue";

    director()->popScene();
    stepFrames(1);  // the pop takes effect
    stepFrames(1);  // the uncovered scene runs its queue
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].widget, widget);
}

TEST_F(FetchHandlerTest, ResponseForADestroyedScreenTouchesNothing) {
    // The screen the widget lived on is pushed, then popped and destroyed, while its image is on
    // its way (going back); run under AddressSanitizer this shows any touch of freed memory.
    Navigate2D* doomed = runScene();
    RecordingWidget* widget = attachedWidget(doomed);
    const auto handler =
        velnorzui::makeWidgetImageHandler("http://127.0.0.1:1/a.png", widget, 1.0f, recorder());
    const engine::LifetimeToken::Watch sceneWatch = doomed->lifetime();
    director()->popScene();
    stepFrames(2);
    engine::AutoreleasePool::getInstance()->clear();
    ASSERT_TRUE(sceneWatch.expired()) << "the popped screen should be gone";

    respond(handler, kPictureResponse);
    finishDecodes();
    stepFrames(2);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(home->pendingResponseCount(), 0u);
}

TEST_F(FetchHandlerTest, QueuedRecordOfADestroyedScreenIsReleasedUnrun) {
    Navigate2D* covered = runScene();
    RecordingWidget* widget = attachedWidget(covered);
    const auto handler =
        velnorzui::makeWidgetImageHandler("http://127.0.0.1:1/a.png", widget, 1.0f, recorder());
    runScene();
    respond(handler, kPictureResponse);
    finishDecodes();
    ASSERT_EQ(covered->pendingResponseCount(), 1u);
    // Home: both screens above the first go at once, the covered one with its queued record.
    director()->popToRootScene();
    stepFrames(3);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(FetchHandlerTest, WidgetWithoutSceneGetsNothing) {
    RecordingWidget* loose = RecordingWidget::create();
    const auto handler =
        velnorzui::makeWidgetImageHandler("http://127.0.0.1:1/a.png", loose, 1.0f, recorder());
    respond(handler, kPictureResponse);
    finishDecodes();
    stepFrames(1);
    EXPECT_TRUE(delivered.empty());
}

TEST(FetchableUrl, OnlyWebSchemesAreFetched) {
    const struct {
        std::string url;
        bool fetchable;
    } cases[] = {
        {"http://example.invalid/a.json", true},
        {"https://example.invalid/a.json", true},
        {"HTTP://example.invalid/a.json", true},
        {"HtTpS://example.invalid/a.json", true},
        {"file:///etc/passwd", false},
        {"ftp://example.invalid/a.json", false},
        {"gopher://example.invalid/", false},
        {"httpx://example.invalid/", false},
        {"http:/example.invalid/", false},
        {"http", false},
        {"", false},
        {"data/http://x", false},
        {" http://example.invalid/", false},
        {"http://example.invalid/a b.json", false},
        {"http://example.invalid/a\nHost: evil", false},
        {std::string("http://example.invalid/a\0.json", 30), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velnorzui::isFetchableUrl(c.url), c.fetchable) << c.url;
    }
}

// ---------------------------------------------------------------------------------------------------
// Whole fetches against the test server.
// ---------------------------------------------------------------------------------------------------

class FetchOverNetworkTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        server.serve("/doc.json", "{\"widgets\": []}", "application/json");
        server.serve("/a", "first");
        server.serve("/b", "second");
        server.serve("/c", "third");
        server.serve("/braces", "{}", "application/json");
        home = runFreshScene();
    }

    void fetch(const std::string& url) {
        velnorzui::fetchScreenDocument(url, [this](CallData* record) {
            delivered.push_back(
                {record->url, record->body, 0.0f, nullptr, nullptr, director()->getTotalFrames()});
        });
    }

    bool waitForDeliveries(std::size_t count) {
        return stepFramesUntil([this, count] { return delivered.size() >= count; });
    }

    Navigate2D* home = nullptr;
    std::vector<Delivered> delivered;
};

TEST_F(FetchOverNetworkTest, AcceptedDocumentsKeepTheRequestedUrl) {
    const struct {
        const char* path;
        std::string body;
    } cases[] = {
        {"/doc.json", "{\"widgets\": []}"},
        {"/braces", "{}"},
        // Redirected: judged by the last answer, but recorded under the URL that was asked for.
        {TestHttpServer::kMovedPath, TestHttpServer::kMovedTargetBody},
        {TestHttpServer::kTricklePath, TestHttpServer::trickleBody()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        delivered.clear();
        fetch(server.url(c.path));
        ASSERT_TRUE(waitForDeliveries(1));
        EXPECT_EQ(delivered[0].url, server.url(c.path));
        EXPECT_EQ(delivered[0].body, withTerminator(c.body));
    }
    EXPECT_EQ(server.hits(TestHttpServer::kMovedTargetPath), 1);
}

TEST_F(FetchOverNetworkTest, EveryFaultIsDroppedAndTheNextFetchStillArrives) {
    HttpClient::getInstance()->setTimeoutForRead(2);
    HttpClient::getInstance()->setMaxResponseSize(std::size_t{1024} * 1024);
    const std::string faults[] = {
        server.url(TestHttpServer::kNotFoundPath),
        server.url("/no/such/document.json"),
        server.url(TestHttpServer::kEmptyPath),
        server.url(TestHttpServer::kRedirectLoopPath),
        server.url(TestHttpServer::kRedirectToFilePath),
        server.url(TestHttpServer::kResetPath),
        server.url(TestHttpServer::kHangPath),
        server.url(TestHttpServer::kHugeChunkedPath),
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/doc.json",
        "http://127.0.0.1:1/unreachable.json",
    };
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        delivered.clear();
        fetch(fault);
        fetch(server.url("/doc.json"));
        ASSERT_TRUE(waitForDeliveries(1));
        stepFrames(2);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].url, server.url("/doc.json"));
    }
    // The redirect loop was cut off, and the file: target was never followed.
    EXPECT_LE(server.hits(TestHttpServer::kRedirectLoopPath),
              static_cast<int>(HttpClient::kMaxRedirects) + 1);
}

TEST_F(FetchOverNetworkTest, TwoFetchesOfOneUrlMakeTwoRecords) {
    fetch(server.url("/a"));
    fetch(server.url("/a"));
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(server.hits("/a"), 2);
    EXPECT_EQ(delivered[0].url, delivered[1].url);
}

TEST_F(FetchOverNetworkTest, CompletionsRunInFinishOrderOnLaterFrames) {
    // A held first transfer holds back only itself: the ones sent after it finish first.
    server.hold("/a");
    fetch(server.url("/a"));
    fetch(server.url("/b"));
    fetch(server.url("/c"));
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(server.hits("/a"), 1);
    EXPECT_EQ(delivered.size(), 2u);

    server.release("/a");
    ASSERT_TRUE(waitForDeliveries(3));
    const std::vector<std::vector<char>> bodies = {delivered[0].body, delivered[1].body};
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), withTerminator("second")), bodies.end());
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), withTerminator("third")), bodies.end());
    EXPECT_EQ(delivered[2].body, withTerminator("first"));
}

}  // namespace
