// The client's own logic over a scripted transport: which requests start when, in which order
// responses arrive, what cancelling and shutting down drop. No sockets, no worker, no clock: the
// test decides when each transfer finishes and steps the scheduler by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpClient.h"
#include "engine/network/ScriptedHttpTransport.h"
#include "engine/network/TransferQueue.h"

namespace {

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using engine::network::originOf;
using engine::network::ScriptedHttpTransport;
using engine::network::TransferLimits;
using engine::network::TransferScript;

// A request that counts its destruction, to check that each one is let go exactly once.
class CountedRequest : public HttpRequest {
  public:
    explicit CountedRequest(int& destroyed) : _destroyed(destroyed) {}
    ~CountedRequest() override { ++_destroyed; }

  private:
    int& _destroyed;
};

void expectLimits(const TransferLimits& actual, const TransferLimits& expected) {
    EXPECT_EQ(actual.connectTimeoutSeconds, expected.connectTimeoutSeconds);
    EXPECT_EQ(actual.transferTimeoutSeconds, expected.transferTimeoutSeconds);
    EXPECT_EQ(actual.lowSpeedBytesPerSecond, expected.lowSpeedBytesPerSecond);
    EXPECT_EQ(actual.lowSpeedSeconds, expected.lowSpeedSeconds);
    EXPECT_EQ(actual.maxResponseSize, expected.maxResponseSize);
    EXPECT_EQ(actual.caCertificateFile, expected.caCertificateFile);
}

struct Delivered {
    std::string url;
    bool succeed;
    std::string body;
};

class HttpClientQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        engine::Director::getInstance();
        HttpClient::createInstance(std::make_unique<ScriptedHttpTransport>(script));
    }

    void TearDown() override {
        HttpClient::destroyInstance();
        engine::AutoreleasePool::getInstance()->clear();
        engine::Director::destroyInstance();
    }

    static HttpClient* client() { return HttpClient::getInstance(); }

    static std::string url(const std::string& host, const std::string& path) {
        return "http://" + host + path;
    }

    // Sends a GET whose response is recorded in `delivered`.
    HttpRequest* get(const std::string& requestUrl, double priority = HttpRequest::kImagePriority,
                     HttpRequest* request = nullptr) {
        if (request == nullptr) {
            request = new HttpRequest();
        }
        request->setUrl(requestUrl);
        request->setRequestType(HttpRequest::Type::GET);
        request->setPriority(priority);
        request->setResponseCallback([this](HttpClient*, HttpResponse* response) {
            const std::vector<char>& body = *response->getResponseData();
            delivered.push_back({response->getHttpRequest()->getUrl(), response->isSucceed(),
                                 std::string(body.begin(), body.end())});
        });
        client()->send(request);
        request->release();
        return request;
    }

    static void step() { engine::Director::getInstance()->getScheduler()->update(0); }

    std::vector<std::string> deliveredUrls() const {
        std::vector<std::string> urls;
        for (const Delivered& entry : delivered) {
            urls.push_back(entry.url);
        }
        return urls;
    }

    // Finishes the oldest running transfer and steps, until nothing runs any more.
    void finishAllRunning() {
        while (!script.running().empty()) {
            ASSERT_TRUE(script.succeed(script.running().front().url, "x"));
            step();
        }
    }

    TransferScript script;
    std::vector<Delivered> delivered;
};

// ---------------------------------------------------------------------------------------------------
// Slots and priorities
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientQueueTest, NothingStartsInsideSendOnlyAtTheNextSchedulerUpdate) {
    get(url("a", "/1"));
    EXPECT_TRUE(script.started().empty());
    step();
    EXPECT_EQ(script.startedUrls(), std::vector<std::string>{url("a", "/1")});
}

TEST_F(HttpClientQueueTest, RequestsStartInAscendingPriorityEqualPrioritiesInSendOrder) {
    // Sent in one frame, more than one host's slots: the first by priority start, the rest follow
    // one by one as slots free up.
    std::vector<std::pair<std::string, double>> sent = {
        {"/far", 9.0},    {"/near-1", 2.0}, {"/screen", HttpRequest::kScreenDocumentPriority},
        {"/mid", 5.0},    {"/near-2", 2.0}, {"/farther", 12.0},
        {"/near-3", 2.0}, {"/mid-2", 5.0},  {"/farthest", 20.0},
    };
    std::vector<std::string> expectedOrder = {
        url("a", "/screen"), url("a", "/near-1"),  url("a", "/near-2"),
        url("a", "/near-3"), url("a", "/mid"),     url("a", "/mid-2"),
        url("a", "/far"),    url("a", "/farther"), url("a", "/farthest"),
    };
    // Far away pictures, sent first, so that more wait than the host has slots.
    const std::size_t slots = HttpClient::kMaxTransfersPerHost;
    for (std::size_t i = 0; i < slots; ++i) {
        const std::string path = "/remote-" + std::to_string(i);
        sent.insert(sent.begin() + static_cast<long>(i), {path, 100.0 + static_cast<double>(i)});
        expectedOrder.push_back(url("a", path));
    }
    for (const auto& [path, priority] : sent) {
        get(url("a", path), priority);
    }
    step();
    ASSERT_EQ(script.started().size(), slots);
    EXPECT_EQ(
        script.startedUrls(),
        std::vector<std::string>(expectedOrder.begin(), expectedOrder.begin() + static_cast<long>(slots)));

    // A later, more urgent request overtakes everything still waiting.
    get(url("a", "/urgent"), 1.0);
    ASSERT_TRUE(script.succeed(url("a", "/screen"), "{}"));
    step();
    EXPECT_EQ(script.started().back().url, url("a", "/urgent"));
    finishAllRunning();
    std::vector<std::string> fullOrder = expectedOrder;
    fullOrder.insert(fullOrder.begin() + static_cast<long>(slots), url("a", "/urgent"));
    EXPECT_EQ(script.startedUrls(), fullOrder);
    EXPECT_EQ(delivered.size(), fullOrder.size());
}

TEST_F(HttpClientQueueTest, AWaitingRequestMayBeGivenANewPriority) {
    for (std::size_t i = 0; i < HttpClient::kMaxTransfersPerHost; ++i) {
        get(url("a", "/busy-" + std::to_string(i)));
    }
    get(url("a", "/was-near"), 2.0);
    HttpRequest* movedIntoView = get(url("a", "/was-far"), 50.0);
    step();
    // The view moved: the far picture is now in the middle of it.
    movedIntoView->setPriority(1.5);
    ASSERT_TRUE(script.succeed(url("a", "/busy-0"), "x"));
    step();
    EXPECT_EQ(script.started().back().url, url("a", "/was-far"));
}

TEST_F(HttpClientQueueTest, EachHostHasItsOwnSlotsWithinTheOverallLimit) {
    const std::size_t slots = HttpClient::kMaxTransfersPerHost;
    for (std::size_t i = 0; i < slots + 2; ++i) {
        get(url("busy.example", "/" + std::to_string(i)));
    }
    get(url("other.example", "/doc"));
    get(url("OTHER.example", "/pic"));  // host names are case-insensitive
    step();
    EXPECT_EQ(script.runningCount(), slots + 2);

    // Finishing a transfer of another host frees nothing for the busy one.
    ASSERT_TRUE(script.succeed(url("other.example", "/doc"), "d"));
    step();
    EXPECT_EQ(script.started().size(), slots + 2);
    ASSERT_TRUE(script.fail(url("busy.example", "/0"), "connection reset"));
    step();
    EXPECT_EQ(script.started().size(), slots + 3);
    EXPECT_EQ(script.started().back().url, url("busy.example", "/" + std::to_string(slots)));

    // Across many hosts the overall limit holds.
    for (std::size_t host = 0; host < HttpClient::kMaxTransfersInFlight; ++host) {
        get(url("host" + std::to_string(host) + ".example", "/x"));
    }
    step();
    EXPECT_EQ(script.runningCount(), HttpClient::kMaxTransfersInFlight);
}

TEST_F(HttpClientQueueTest, LimitsAreTakenFromTheClientWhenATransferStarts) {
    client()->setTimeoutForConnect(3);
    client()->setTimeoutForRead(7);
    client()->setLowSpeedLimit(500, 2);
    client()->setMaxResponseSize(1234);
    client()->setCaCertificateFile("/tmp/authority.pem");
    get(url("a", "/first"));
    // Changed after the send but before the start: the start decides.
    client()->setTimeoutForRead(8);
    step();
    client()->setTimeoutForRead(9);
    ASSERT_EQ(script.started().size(), 1u);
    expectLimits(script.started()[0].limits, {3, 8, 500, 2, 1234, "/tmp/authority.pem"});
}

TEST_F(HttpClientQueueTest, TheDefaultsBoundStalledAndHugeTransfers) {
    get(url("a", "/x"));
    step();
    ASSERT_EQ(script.started().size(), 1u);
    expectLimits(script.started()[0].limits, {30, 60, 1024, 10, std::size_t{64} * 1024 * 1024, ""});
}

// ---------------------------------------------------------------------------------------------------
// Cancelling
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientQueueTest, ACancelledWaitingRequestIsDroppedWithoutItsCallback) {
    for (std::size_t i = 0; i < HttpClient::kMaxTransfersPerHost; ++i) {
        get(url("a", "/busy-" + std::to_string(i)));
    }
    int destroyed = 0;
    bool widgetGone = false;
    HttpRequest* doomed =
        get(url("a", "/doomed"), HttpRequest::kImagePriority, new CountedRequest(destroyed));
    doomed->setCancelCheck([&widgetGone] { return widgetGone; });
    get(url("a", "/after"));
    step();
    EXPECT_EQ(script.started().size(), HttpClient::kMaxTransfersPerHost);

    widgetGone = true;
    ASSERT_TRUE(script.succeed(url("a", "/busy-0"), "x"));
    step();
    // The freed slot went to the request behind the cancelled one, which is gone for good.
    EXPECT_EQ(script.started().back().url, url("a", "/after"));
    EXPECT_EQ(destroyed, 1);
    finishAllRunning();
    for (const std::string& startedUrl : script.startedUrls()) {
        EXPECT_NE(startedUrl, url("a", "/doomed"));
    }
    for (const std::string& deliveredUrl : deliveredUrls()) {
        EXPECT_NE(deliveredUrl, url("a", "/doomed"));
    }
    EXPECT_EQ(delivered.size(), HttpClient::kMaxTransfersPerHost + 1);
}

TEST_F(HttpClientQueueTest, CancelChecksRunOnlyOnTheMainThreadAndOnlyWhileWaiting) {
    const std::thread::id mainThread = std::this_thread::get_id();
    int checks = 0;
    bool allOnMainThread = true;
    HttpRequest* request = get(url("a", "/x"));
    request->setCancelCheck([&] {
        ++checks;
        allOnMainThread = allOnMainThread && std::this_thread::get_id() == mainThread;
        return false;
    });
    step();
    const int checksBeforeStart = checks;
    EXPECT_GE(checksBeforeStart, 1);
    // Started: a cancel check no longer decides anything, the response handler does.
    for (int i = 0; i < 5; ++i) {
        get(url("a", "/other-" + std::to_string(i)));
        step();
    }
    EXPECT_EQ(checks, checksBeforeStart);
    ASSERT_TRUE(script.succeed(url("a", "/x"), "body"));
    step();
    EXPECT_EQ(checks, checksBeforeStart);
    EXPECT_TRUE(allOnMainThread);
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered[0].url, url("a", "/x"));
}

TEST_F(HttpClientQueueTest, AReviewAbandonsTransfersNoLongerWantedAndReordersTheWaiting) {
    bool leftTheView = false;
    int dropped = 0;
    HttpRequest* leaving = get(url("a", "/leaves-the-view"));
    leaving->setCancelCheck([&leftTheView] { return leftTheView; });
    leaving->setDroppedCallback([&dropped] { ++dropped; });
    for (std::size_t i = 1; i < HttpClient::kMaxTransfersPerHost; ++i) {
        get(url("a", "/busy-" + std::to_string(i)));
    }
    double farPriority = 40.0;
    get(url("a", "/near"), 2.0);
    HttpRequest* far = get(url("a", "/far"));
    far->setPriorityUpdate([&farPriority] { return farPriority; });
    step();
    ASSERT_EQ(script.started().size(), HttpClient::kMaxTransfersPerHost);

    // The view moved: one running picture left it, the far one came to its middle.
    leftTheView = true;
    farPriority = 1.1;
    client()->reviewRequests();
    step();
    ASSERT_EQ(script.cancelRequests().size(), 1u);
    EXPECT_EQ(script.started().back().url, url("a", "/far"));
    EXPECT_EQ(dropped, 1);
    // A review asks each running transfer once; the others keep running.
    client()->reviewRequests();
    step();
    EXPECT_EQ(script.cancelRequests().size(), 1u);
    finishAllRunning();
    for (const std::string& deliveredUrl : deliveredUrls()) {
        EXPECT_NE(deliveredUrl, url("a", "/leaves-the-view"));
    }
    EXPECT_EQ(delivered.size(), HttpClient::kMaxTransfersPerHost + 1);
    EXPECT_EQ(client()->getPendingRequestCount(), 0u);
}

TEST_F(HttpClientQueueTest, ACancelCheckMaySendAndTheNewRequestWaitsItsTurn) {
    HttpRequest* first = get(url("a", "/first"));
    bool sent = false;
    first->setCancelCheck([this, &sent] {
        if (!sent) {
            sent = true;
            get(url("a", "/sent-from-check"));
        }
        return true;
    });
    // Sent while the waiting room is walked, it takes part in the next round: the one that runs
    // at the end of the same frame for whatever the frame sent.
    step();
    EXPECT_EQ(script.startedUrls(), std::vector<std::string>{url("a", "/sent-from-check")});
    step();
    EXPECT_EQ(script.startedUrls(), std::vector<std::string>{url("a", "/sent-from-check")});
}

// ---------------------------------------------------------------------------------------------------
// Delivery
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientQueueTest, ResponsesArriveInFinishOrderOnlyFromTheScheduler) {
    get(url("a", "/1"));
    get(url("a", "/2"));
    get(url("b", "/3"));
    step();
    ASSERT_TRUE(script.succeed(url("b", "/3"), "three"));
    ASSERT_TRUE(script.fail(url("a", "/1"), "HTTP status 404", 404));
    ASSERT_TRUE(script.succeed(url("a", "/2"), "two"));
    EXPECT_TRUE(delivered.empty());  // never inside the transport's report
    step();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(deliveredUrls(), (std::vector<std::string>{url("b", "/3"), url("a", "/1"), url("a", "/2")}));
    EXPECT_TRUE(delivered[0].succeed);
    EXPECT_EQ(delivered[0].body, "three");
    EXPECT_FALSE(delivered[1].succeed);
    EXPECT_EQ(delivered[2].body, "two");
    for (int i = 0; i < 5; ++i) {
        step();
    }
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(HttpClientQueueTest, RequestsOfOtherTypesFailWithoutReachingTheTransport) {
    auto* request = new HttpRequest();
    request->setUrl(url("a", "/post"));
    request->setResponseCallback([this](HttpClient*, HttpResponse* response) {
        delivered.push_back({response->getHttpRequest()->getUrl(), response->isSucceed(), ""});
    });
    client()->send(request);
    request->release();
    step();
    step();
    EXPECT_TRUE(script.started().empty());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(delivered[0].succeed);
}

TEST_F(HttpClientQueueTest, ACallbackMayDestroyTheClient) {
    auto* request = new HttpRequest();
    request->setUrl(url("a", "/last"));
    request->setRequestType(HttpRequest::Type::GET);
    bool called = false;
    request->setResponseCallback([&called](HttpClient*, HttpResponse*) {
        called = true;
        HttpClient::destroyInstance();
    });
    client()->send(request);
    request->release();
    get(url("a", "/other"));
    step();
    ASSERT_TRUE(script.succeed(url("a", "/last"), "x"));
    ASSERT_TRUE(script.succeed(url("a", "/other"), "y"));
    step();
    EXPECT_TRUE(called);
    EXPECT_TRUE(script.isShutDown());
    EXPECT_TRUE(delivered.empty());
}

// ---------------------------------------------------------------------------------------------------
// Shutting down while busy
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientQueueTest, DestroyingWhileBusyDropsEveryRequestOnceWithoutCallbacks) {
    int destroyed = 0;
    const int sent = static_cast<int>(HttpClient::kMaxTransfersPerHost) + 4;
    for (int i = 0; i < sent; ++i) {
        get(url("a", "/" + std::to_string(i)), HttpRequest::kImagePriority, new CountedRequest(destroyed));
    }
    step();
    // A host's worth in flight, four waiting; one finished but not yet delivered.
    ASSERT_TRUE(script.succeed(url("a", "/0"), "x"));
    HttpClient::destroyInstance();
    EXPECT_TRUE(script.isShutDown());
    EXPECT_EQ(destroyed, sent);
    for (int i = 0; i < 5; ++i) {
        step();
    }
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(script.succeed(url("a", "/1"), "late"));
}

// ---------------------------------------------------------------------------------------------------
// Origins
// ---------------------------------------------------------------------------------------------------

TEST(HttpOriginTest, OriginIsSchemeHostAndPortInLowerCase) {
    struct Case {
        const char* url;
        const char* origin;
    };
    const Case cases[] = {
        {"http://Example.COM/a/b.png", "http://example.com"},
        {"https://example.com:8443/x?y#z", "https://example.com:8443"},
        {"http://user:secret@example.com/x", "http://example.com"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]:80/x", "http://[::1]:80"},
        {"http://example.com?q=a@b", "http://example.com"},
        {"not a url", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(originOf(c.url), c.origin) << c.url;
    }
}

}  // namespace
