#include <ostream>
#include "engine/network/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "support/TestHttpServer.h"

namespace {

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

constexpr auto kDeliveryDeadline = 15s;

// A request that counts its own destruction, to check that the client lets go of every request
// exactly once, whichever way its transfer ends.
class CountedRequest : public HttpRequest {
  public:
    explicit CountedRequest(std::atomic<int>& destroyed) : _destroyed(destroyed) {}
    ~CountedRequest() override { ++_destroyed; }

  private:
    std::atomic<int>& _destroyed;
};

struct Outcome {
    std::string requestedUrl;
    bool succeed = false;
    long code = 0;
    std::string body;
    std::string error;
    bool onMainThread = false;
    bool duringSchedulerUpdate = false;
};

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::destroyInstance();
        engine::Director::getInstance();
        _mainThread = std::this_thread::get_id();
        server.serve("/doc", "hello, world", "application/json");
        server.serve("/a", "first");
        server.serve("/b", "second");
        server.serve("/c", "third");
        server.serve("/server-error", "<html>broken</html>", "text/html", 500);
        ASSERT_TRUE(server.start());
    }

    void TearDown() override {
        HttpClient::destroyInstance();
        server.stop();
        engine::AutoreleasePool::getInstance()->clear();
        engine::Director::destroyInstance();
    }

    HttpClient* client() { return HttpClient::getInstance(); }

    // Sends a GET whose response is recorded in `outcomes`.
    void get(const std::string& url, HttpRequest* request = nullptr) {
        if (request == nullptr) {
            request = new HttpRequest();
        }
        request->setUrl(url);
        request->setRequestType(HttpRequest::Type::GET);
        request->setResponseCallback([this](HttpClient* sender, HttpResponse* response) {
            EXPECT_EQ(sender, HttpClient::getInstance());
            record(response);
        });
        client()->send(request);
        request->release();
    }

    void record(HttpResponse* response) {
        Outcome outcome;
        outcome.requestedUrl = response->getHttpRequest()->getUrl();
        outcome.succeed = response->isSucceed();
        outcome.code = response->getResponseCode();
        outcome.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        outcome.error = response->getErrorBuffer();
        outcome.onMainThread = std::this_thread::get_id() == _mainThread;
        outcome.duringSchedulerUpdate = _insideUpdate;
        outcomes.push_back(outcome);
    }

    void stepOnce() {
        _insideUpdate = true;
        engine::Director::getInstance()->getScheduler()->update(0);
        _insideUpdate = false;
    }

    // Steps the scheduler until `done` holds or the deadline passes.
    bool stepUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = kDeliveryDeadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            stepOnce();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    bool stepUntilOutcomes(std::size_t count) {
        return stepUntil([this, count] { return outcomes.size() >= count; });
    }

    // Waits without stepping the scheduler, so nothing can be delivered meanwhile.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds deadline = kDeliveryDeadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    TestHttpServer server;
    std::vector<Outcome> outcomes;

  private:
    std::thread::id _mainThread;
    bool _insideUpdate = false;
};

// ---------------------------------------------------------------------------------------------------
// What one GET yields
// ---------------------------------------------------------------------------------------------------

struct GetCase {
    const char* name;
    const char* path;
    bool succeed;
    long code;         // -1: any
    const char* body;  // null: not checked
};

// Test listings show the case by its name.
void PrintTo(const GetCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class HttpClientGetTest : public HttpClientTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(HttpClientGetTest, SuccessIsNoTransportErrorAndAFinal2xxStatus) {
    const GetCase& c = GetParam();
    get(server.url(c.path));
    ASSERT_TRUE(stepUntilOutcomes(1));
    ASSERT_EQ(outcomes.size(), 1u);
    const Outcome& outcome = outcomes[0];
    EXPECT_EQ(outcome.requestedUrl, server.url(c.path));
    EXPECT_EQ(outcome.succeed, c.succeed) << outcome.error;
    if (c.code >= 0) {
        EXPECT_EQ(outcome.code, c.code);
    }
    if (c.body != nullptr) {
        EXPECT_EQ(outcome.body, c.body);
    }
    EXPECT_EQ(outcome.error.empty(), c.succeed) << outcome.error;
}

const std::string kTrickle = TestHttpServer::trickleBody();

INSTANTIATE_TEST_SUITE_P(
    Outcomes, HttpClientGetTest,
    ::testing::Values(
        GetCase{"Ok", "/doc", true, 200, "hello, world"},
        GetCase{"NotFoundKeepsItsHtmlBody", TestHttpServer::kNotFoundPath, false, 404, nullptr},
        GetCase{"UnknownPath", "/no/such/document", false, 404, nullptr},
        GetCase{"ServerError", "/server-error", false, 500, "<html>broken</html>"},
        GetCase{"EmptyOk", TestHttpServer::kEmptyPath, true, 200, ""},
        GetCase{"MovedIsFollowed", TestHttpServer::kMovedPath, true, 200, TestHttpServer::kMovedTargetBody},
        GetCase{"RedirectLoop", TestHttpServer::kRedirectLoopPath, false, -1, nullptr},
        GetCase{"RedirectToFile", TestHttpServer::kRedirectToFilePath, false, -1, ""},
        GetCase{"ResetMidBody", TestHttpServer::kResetPath, false, 200, nullptr},
        GetCase{"TrickleWithinTimeout", TestHttpServer::kTricklePath, true, 200, kTrickle.c_str()}),
    [](const ::testing::TestParamInfo<GetCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(HttpClientTest, NotFoundBodyArrivesAsReceived) {
    get(server.url(TestHttpServer::kNotFoundPath));
    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_NE(outcomes[0].body.find("<h1>Not Found</h1>"), std::string::npos) << outcomes[0].body;
}

TEST_F(HttpClientTest, EveryRedirectStatusIsFollowedAndJudgedByTheLastResponse) {
    const int statuses[] = {301, 302, 303, 307, 308};
    for (int status : statuses) {
        const std::string from = "/redirect-" + std::to_string(status);
        server.redirect(from, "/doc", status);
        get(server.url(from));
    }
    server.redirect("/redirect-to-missing", "/no/such/document", 301);
    get(server.url("/redirect-to-missing"));

    ASSERT_TRUE(stepUntilOutcomes(6));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(statuses[i]);
        EXPECT_TRUE(outcomes[i].succeed) << outcomes[i].error;
        EXPECT_EQ(outcomes[i].code, 200);
        EXPECT_EQ(outcomes[i].body, "hello, world");
        // The response names the URL that was asked for, not where it led.
        EXPECT_EQ(outcomes[i].requestedUrl, server.url("/redirect-" + std::to_string(statuses[i])));
    }
    EXPECT_FALSE(outcomes[5].succeed);
    EXPECT_EQ(outcomes[5].code, 404);
}

TEST_F(HttpClientTest, RedirectLoopStopsAfterTheRedirectLimit) {
    get(server.url(TestHttpServer::kRedirectLoopPath));
    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_FALSE(outcomes[0].succeed);
    EXPECT_EQ(server.hits(TestHttpServer::kRedirectLoopPath), HttpClient::kMaxRedirects + 1);
}

// ---------------------------------------------------------------------------------------------------
// Safety: schemes and body size
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreEverFetched) {
    const std::string port = std::to_string(server.port());
    const std::vector<std::string> refused = {
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + port + "/doc",
        "dict://127.0.0.1:" + port + "/doc",
        "gopher://127.0.0.1:" + port + "/doc",
        "telnet://127.0.0.1:" + port,
        "scp://127.0.0.1:" + port + "/etc/passwd",
    };
    for (const std::string& url : refused) {
        get(url);
    }
    ASSERT_TRUE(stepUntilOutcomes(refused.size()));
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.requestedUrl);
        EXPECT_FALSE(outcome.succeed);
        EXPECT_TRUE(outcome.body.empty());
        EXPECT_FALSE(outcome.error.empty());
    }
    // Refused before any connection was made.
    EXPECT_EQ(server.totalHits(), 0);

    server.redirect("/to-ftp", "ftp://127.0.0.1:" + port + "/doc", 302);
    get(server.url("/to-ftp"));
    get(server.url(TestHttpServer::kRedirectToFilePath));
    ASSERT_TRUE(stepUntilOutcomes(refused.size() + 2));
    for (std::size_t i = refused.size(); i < outcomes.size(); ++i) {
        SCOPED_TRACE(outcomes[i].requestedUrl);
        EXPECT_FALSE(outcomes[i].succeed);
        EXPECT_EQ(outcomes[i].body.find("root:"), std::string::npos);
    }
    EXPECT_EQ(server.totalHits(), 2);
}

TEST_F(HttpClientTest, RequestsCarryNoCookiesAndNoExtraHeaders) {
    server.serve("/sets-cookie", "here is a cookie");
    server.addResponseHeader("/sets-cookie", "Set-Cookie", "session=42; Path=/");
    get(server.url("/sets-cookie"));
    ASSERT_TRUE(stepUntilOutcomes(1));
    get(server.url("/doc"));
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_TRUE(outcomes[1].succeed);

    // What the client itself sends: the host and what it accepts. The server adds the peer's
    // address under its own names.
    const std::set<std::string> expected = {"Host",        "Accept",     "REMOTE_ADDR",
                                            "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    const auto headers = server.lastRequestHeaders("/doc");
    ASSERT_FALSE(headers.empty());
    for (const auto& [name, value] : headers) {
        EXPECT_EQ(expected.count(name), 1u) << name << ": " << value;
    }
}

TEST_F(HttpClientTest, RequestsOfOtherTypesFailWithoutTraffic) {
    auto* request = new HttpRequest();
    request->setUrl(server.url("/doc"));
    request->setResponseCallback([this](HttpClient*, HttpResponse* response) { record(response); });
    client()->send(request);
    request->release();
    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_FALSE(outcomes[0].succeed);
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(HttpClientTest, BodiesOverTheCapFailWhetherAnnouncedOrChunked) {
    const std::size_t huge = TestHttpServer::kHugeChunkedBytes;
    server.serve("/thousand", std::string(1000, 'x'));
    struct Case {
        const char* path;
        std::size_t cap;
        bool succeed;
    };
    const Case cases[] = {
        {"/thousand", 1000, true},
        {"/thousand", 999, false},
        {TestHttpServer::kHugeChunkedPath, huge, true},
        {TestHttpServer::kHugeChunkedPath, huge - 1, false},
        {TestHttpServer::kHugeChunkedPath, 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
        outcomes.clear();
        client()->setMaxResponseSize(c.cap);
        get(server.url(c.path));
        ASSERT_TRUE(stepUntilOutcomes(1));
        EXPECT_EQ(outcomes[0].succeed, c.succeed) << outcomes[0].error;
        EXPECT_LE(outcomes[0].body.size(), c.cap);
        if (c.succeed && std::string(c.path) == TestHttpServer::kHugeChunkedPath) {
            ASSERT_EQ(outcomes[0].body.size(), huge);
            bool intact = true;
            for (std::size_t i = 0; i < huge && intact; i += 4093) {
                intact = outcomes[0].body[i] == TestHttpServer::hugeBodyByte(i);
            }
            EXPECT_TRUE(intact);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// One worker, one transfer at a time, in send order
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, TransfersRunOneAtATimeInSendOrder) {
    server.hold("/a");
    get(server.url("/a"));
    get(server.url("/b"));
    get(server.url(TestHttpServer::kTricklePath));
    get(server.url("/c"));
    get(server.url("/doc"));

    ASSERT_TRUE(waitFor([this] { return server.hits("/a") == 1; }));
    // While the first transfer is held, nothing behind it has started.
    std::this_thread::sleep_for(200ms);
    stepOnce();
    EXPECT_EQ(server.totalHits(), 1);
    EXPECT_TRUE(outcomes.empty());

    server.release("/a");
    ASSERT_TRUE(stepUntilOutcomes(5));
    const std::vector<std::string> order = {"/a", "/b", TestHttpServer::kTricklePath, "/c", "/doc"};
    EXPECT_EQ(server.requestLog(), order);
    ASSERT_EQ(outcomes.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(outcomes[i].requestedUrl, server.url(order[i]));
        EXPECT_TRUE(outcomes[i].succeed) << outcomes[i].error;
    }
}

TEST_F(HttpClientTest, AHangingTransferTimesOutAndTheNextOneStillRuns) {
    client()->setTimeoutForRead(1);
    get(server.url(TestHttpServer::kHangPath));
    get(server.url("/doc"));
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_EQ(outcomes[0].requestedUrl, server.url(TestHttpServer::kHangPath));
    EXPECT_FALSE(outcomes[0].succeed);
    EXPECT_FALSE(outcomes[0].error.empty());
    EXPECT_TRUE(outcomes[1].succeed) << outcomes[1].error;
    EXPECT_EQ(outcomes[1].body, "hello, world");
}

TEST_F(HttpClientTest, SameUrlTwiceIsTwoTransfers) {
    get(server.url("/doc"));
    get(server.url("/doc"));
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_EQ(server.hits("/doc"), 2);
    EXPECT_TRUE(outcomes[0].succeed);
    EXPECT_TRUE(outcomes[1].succeed);
}

TEST_F(HttpClientTest, SequentialRequestsShareOneKeptAliveConnection) {
    get(server.url("/a"));
    ASSERT_TRUE(stepUntilOutcomes(1));
    get(server.url("/b"));
    get(server.url("/c"));
    ASSERT_TRUE(stepUntilOutcomes(3));
    EXPECT_EQ(server.totalHits(), 3);
    EXPECT_EQ(server.connectionCount(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Delivery on the main thread
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, ResponsesArriveOnlyFromTheSchedulerOncePerRequest) {
    get(server.url("/a"));
    get(server.url("/b"));
    EXPECT_TRUE(outcomes.empty());  // not inside send

    // Both transfers finish on the worker, but nothing is delivered until the scheduler runs.
    ASSERT_TRUE(waitFor([this] { return server.completedResponses() == 2; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(outcomes.empty());

    ASSERT_TRUE(stepUntilOutcomes(2));
    for (int i = 0; i < 30; ++i) {
        stepOnce();
    }
    ASSERT_EQ(outcomes.size(), 2u);
    for (const Outcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_TRUE(outcome.duringSchedulerUpdate);
    }
}

TEST_F(HttpClientTest, TheRequestLivesUntilItsCallbackReturnsAndIsReleasedOnce) {
    std::atomic<int> destroyed{0};
    int destroyedDuringCallback = -1;
    auto* request = new CountedRequest(destroyed);
    request->setUrl(server.url("/doc"));
    request->setRequestType(HttpRequest::Type::GET);
    request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
        destroyedDuringCallback = destroyed.load();
        record(response);
    });
    client()->send(request);
    request->release();  // the client keeps its own reference
    EXPECT_EQ(destroyed.load(), 0);

    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_EQ(destroyedDuringCallback, 0);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(outcomes[0].requestedUrl, server.url("/doc"));
}

TEST_F(HttpClientTest, ACallbackMaySendTheNextRequest) {
    auto* request = new HttpRequest();
    request->setUrl(server.url("/a"));
    request->setRequestType(HttpRequest::Type::GET);
    request->setResponseCallback([this](HttpClient*, HttpResponse* response) {
        record(response);
        get(server.url("/b"));
    });
    client()->send(request);
    request->release();
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_EQ(outcomes[1].requestedUrl, server.url("/b"));
    EXPECT_TRUE(outcomes[1].succeed);
}

// ---------------------------------------------------------------------------------------------------
// Shutting down
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, DestroyingDuringAHangReturnsPromptlyAndDropsEverything) {
    std::atomic<int> destroyed{0};
    get(server.url(TestHttpServer::kHangPath), new CountedRequest(destroyed));
    get(server.url("/doc"), new CountedRequest(destroyed));
    ASSERT_TRUE(waitFor([this] { return server.hits(TestHttpServer::kHangPath) == 1; }));

    const auto start = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, 1s);

    for (int i = 0; i < 30; ++i) {
        stepOnce();
    }
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(server.hits("/doc"), 0);
}

TEST_F(HttpClientTest, ResponsesPendingDeliveryAreDroppedWithTheClient) {
    std::atomic<int> destroyed{0};
    get(server.url("/doc"), new CountedRequest(destroyed));
    ASSERT_TRUE(waitFor([this] { return server.completedResponses() == 1; }));
    std::this_thread::sleep_for(200ms);  // let the worker hand the response to the scheduler
    HttpClient::destroyInstance();
    EXPECT_EQ(destroyed.load(), 1);

    for (int i = 0; i < 30; ++i) {
        stepOnce();
    }
    EXPECT_TRUE(outcomes.empty());

    // A new client starts afresh.
    get(server.url("/a"));
    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_TRUE(outcomes[0].succeed);
    EXPECT_EQ(outcomes[0].body, "first");
}

}  // namespace
