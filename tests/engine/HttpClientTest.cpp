// The HTTP client against a real server on 127.0.0.1: what one GET yields, what is refused, how
// responses are delivered, and shutting down. Concurrency, stalls and connections are in
// HttpClientConcurrencyTest.cpp, https in HttpClientTlsTest.cpp.
#include "engine/network/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/HttpClientFixture.h"
#include "engine/network/CurlMultiTransport.h"
#include "support/TestHttpServer.h"

namespace {

using namespace httptest;
using engine::network::CurlMultiTransport;
using testsupport::TestHttpServer;

// Checks the client by sending requests to a live loopback server and comparing the recorded
// outcomes with what that server counted. A test queues requests through get() or
// client()->send(), then steps the scheduler until the expected outcomes are there, since
// callbacks run only inside such a step on the main thread. The transfers themselves proceed on a
// worker thread, so tests that need one to be under way or finished wait on the server's counters
// instead of on outcomes. The common documents are registered and the server started before a test
// body runs.
class HttpClientTest : public HttpClientFixture {
  protected:
    void SetUp() override {
        HttpClientFixture::SetUp();
        server.serve("/doc", "hello, world", "application/json");
        server.serve("/a", "first");
        server.serve("/b", "second");
        server.serve("/c", "third");
        server.serve("/server-error", "<html>broken</html>", "text/html", 500);
        ASSERT_TRUE(server.start());
    }

    // Not the mirror of SetUp: the fixture goes first here too, so its tear-down still finds the
    // server running.
    void TearDown() override {
        HttpClientFixture::TearDown();
        server.stop();
    }

    // GoogleTest builds a new fixture object for each test, so hit counts start at zero and routes
    // added by one test are unknown to the next.
    TestHttpServer server;
};

// ---------------------------------------------------------------------------------------------------
// What one GET yields
// ---------------------------------------------------------------------------------------------------

struct GetCase {
    const char* name;
    // Only the path, because the cases are built before a server has started and the full URL
    // depends on its port.
    const char* path;
    // Decides two checks: the success flag itself, and whether the error text must be empty
    // (success) or filled (failure).
    bool succeed;
    long code;         // -1: any
    const char* body;  // null: not checked
};

// Test listings show the case by its name.
void PrintTo(const GetCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Each case runs as a test of its own, with its own server and client state.
class HttpClientGetTest : public HttpClientTest, public ::testing::WithParamInterface<GetCase> {};

// A status outside 2xx counts as a failure even though the transfer itself completed. The 404
// cases therefore expect a code of 404, succeed false and a non-empty error text.
TEST_P(HttpClientGetTest, SuccessIsNoTransportErrorAndAFinal2xxStatus) {
    const GetCase& c = GetParam();
    get(server.url(c.path));
    // Leaves the test on a timeout, before outcomes[0] could be read from an empty list.
    ASSERT_TRUE(stepUntilOutcomes(1));
    ASSERT_EQ(outcomes.size(), 1u);
    const Outcome& outcome = outcomes[0];
    EXPECT_EQ(outcome.requestedUrl, server.url(c.path));
    EXPECT_EQ(outcome.succeed, c.succeed) << outcome.error;
    // Where redirects end in a refusal, the case passes -1 and any reported status is accepted.
    if (c.code >= 0) {
        EXPECT_EQ(outcome.code, c.code);
    }
    if (c.body != nullptr) {
        EXPECT_EQ(outcome.body, c.body);
    }
    EXPECT_EQ(outcome.error.empty(), c.succeed) << outcome.error;
}

// GetCase stores a bare pointer, so the trickled body needs an owner that lives as long as the
// cases do. A temporary string would leave c_str() dangling.
const std::string kTrickle = TestHttpServer::trickleBody();

// ResetMidBody expects code 200 and a failure together: the status had arrived before the
// connection broke, so the code alone does not tell success. The last argument turns each case's
// name into the test's name, which has to be unique and made of letters, digits or underscores.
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

// A failed status does not discard the body. Searching for the heading leaves the rest of the
// server's page free to change.
TEST_F(HttpClientTest, NotFoundBodyArrivesAsReceived) {
    get(server.url(TestHttpServer::kNotFoundPath));
    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_NE(outcomes[0].body.find("<h1>Not Found</h1>"), std::string::npos) << outcomes[0].body;
}

TEST_F(HttpClientTest, EveryRedirectStatusIsFollowedAndJudgedByTheLastResponse) {
    const int statuses[] = {301, 302, 303, 307, 308};
    for (int status : statuses) {
        const std::string from = "/redirect-" + std::to_string(status);
        // The route is added while the server is already running, and before the request that
        // needs it is sent.
        server.redirect(from, "/doc", status);
        get(server.url(from));
    }
    // The redirect itself works and its target does not exist, so the outcome must be the 404 of
    // the last response and not the 301 of the first.
    server.redirect("/redirect-to-missing", "/no/such/document", 301);
    get(server.url("/redirect-to-missing"));

    // Five statuses plus the redirect to a missing page make six. The transfers may finish in any
    // order, so the outcomes below are looked up by URL and not by index.
    ASSERT_TRUE(stepUntilOutcomes(6));
    for (int status : statuses) {
        SCOPED_TRACE(status);
        // The response names the URL that was asked for, not where it led.
        const Outcome* outcome = outcomeFor(server.url("/redirect-" + std::to_string(status)));
        ASSERT_NE(outcome, nullptr);
        EXPECT_TRUE(outcome->succeed) << outcome->error;
        EXPECT_EQ(outcome->code, 200);
        EXPECT_EQ(outcome->body, "hello, world");
    }
    const Outcome* missing = outcomeFor(server.url("/redirect-to-missing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->succeed);
    EXPECT_EQ(missing->code, 404);
}

TEST_F(HttpClientTest, RedirectLoopStopsAfterTheRedirectLimit) {
    get(server.url(TestHttpServer::kRedirectLoopPath));
    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_FALSE(outcomes[0].succeed);
    // The first request is not a redirect, so it comes on top of the limit: with a limit of 3 the
    // server would count 4 hits.
    EXPECT_EQ(server.hits(TestHttpServer::kRedirectLoopPath), HttpClient::kMaxRedirects + 1);
}

// ---------------------------------------------------------------------------------------------------
// Safety: schemes and body size
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreEverFetched) {
    // Apart from the file URL, the refused addresses use the port this server listens on, so a
    // failure cannot be put down to a closed port.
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
    // A refused URL still produces a response, so every request sent is accounted for by an
    // outcome.
    ASSERT_TRUE(stepUntilOutcomes(refused.size()));
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.requestedUrl);
        EXPECT_FALSE(outcome.succeed);
        EXPECT_TRUE(outcome.body.empty());
        EXPECT_FALSE(outcome.error.empty());
    }
    // Refused before any connection was made.
    EXPECT_EQ(server.totalHits(), 0);

    // The same schemes again, now reached through a redirect. The first hop is plain http and is
    // allowed, so the check has to be made on the target as well.
    server.redirect("/to-ftp", "ftp://127.0.0.1:" + port + "/doc", 302);
    get(server.url("/to-ftp"));
    get(server.url(TestHttpServer::kRedirectToFilePath));
    ASSERT_TRUE(stepUntilOutcomes(refused.size() + 2));
    // The outcomes of the first part are still in the list, so the new ones start at index
    // refused.size(), which is 6.
    for (std::size_t i = refused.size(); i < outcomes.size(); ++i) {
        SCOPED_TRACE(outcomes[i].requestedUrl);
        EXPECT_FALSE(outcomes[i].succeed);
        // This text appears in a Unix password file, so finding it would mean that local file
        // content had been read into the response.
        EXPECT_EQ(outcomes[i].body.find("root:"), std::string::npos);
    }
    // One hit for each redirecting page. The total was zero before, so nothing was fetched from
    // the server beyond those two.
    EXPECT_EQ(server.totalHits(), 2);
}

TEST_F(HttpClientTest, RequestsCarryNoCookiesAndNoExtraHeaders) {
    server.serve("/sets-cookie", "here is a cookie");
    server.addResponseHeader("/sets-cookie", "Set-Cookie", "session=42; Path=/");
    get(server.url("/sets-cookie"));
    // The response that sets the cookie has to be in before the next request is sent. With both
    // under way at once, the second could lack a cookie merely because none had been received yet.
    ASSERT_TRUE(stepUntilOutcomes(1));
    get(server.url("/doc"));
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_TRUE(outcomes[1].succeed);

    // What the client itself sends: the host, what it accepts and the encodings it decodes. The
    // server adds the peer's address under its own names.
    const std::set<std::string> expected = {"Host",        "Accept",     "Accept-Encoding", "REMOTE_ADDR",
                                            "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    const auto headers = server.lastRequestHeaders("/doc");
    // With no headers recorded, the loop below would pass without checking anything.
    ASSERT_FALSE(headers.empty());
    // Looks for names outside the allowed set and does not require all of them to be present. A
    // Cookie header would fail here because its name is not in the set.
    for (const auto& [name, value] : headers) {
        EXPECT_EQ(expected.count(name), 1u) << name << ": " << value;
    }
}

TEST_F(HttpClientTest, ProxyVariablesAreIgnored) {
    // A proxy that would see every request if the client obeyed the environment.
    TestHttpServer proxy;
    ASSERT_TRUE(proxy.start());
    // Both spellings are set because libcurl reads most of these variables in either case, but
    // http_proxy in lower case only.
    const char* variables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                               "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    for (const char* variable : variables) {
        // The last argument makes setenv replace a value that the environment already has.
        setenv(variable, proxy.url("").c_str(), 1);
    }
    get(server.url("/doc"));
    // The result is kept and asserted later. An ASSERT here would leave the test at once on a
    // timeout, with the variables still set for the tests that follow in this process.
    const bool arrived = stepUntilOutcomes(1);
    for (const char* variable : variables) {
        unsetenv(variable);
    }
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(outcomes[0].succeed) << outcomes[0].error;
    EXPECT_EQ(outcomes[0].body, "hello, world");
    // The two counts belong together: the proxy saw nothing, and the request did reach the real
    // server.
    EXPECT_EQ(proxy.totalHits(), 0);
    EXPECT_EQ(server.hits("/doc"), 1);
}

// The request is sent without setRequestType, so it is not a GET. The refusal still comes through
// the callback as a failed response, and a caller waiting for an answer gets one.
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

// The cap is inclusive: a body of 1000 bytes passes with a cap of 1000 and fails with 999. The
// chunked body repeats this at huge and huge - 1, where no length is announced and the client has
// to count as the data comes in.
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
        // The list is emptied for each case so that index 0 is this case's outcome.
        outcomes.clear();
        client()->setMaxResponseSize(c.cap);
        get(server.url(c.path));
        ASSERT_TRUE(stepUntilOutcomes(1));
        EXPECT_EQ(outcomes[0].succeed, c.succeed) << outcomes[0].error;
        // Holds for failures too: an oversized transfer must not hand over more bytes than the
        // cap.
        EXPECT_LE(outcomes[0].body.size(), c.cap);
        if (c.succeed && std::string(c.path) == TestHttpServer::kHugeChunkedPath) {
            ASSERT_EQ(outcomes[0].body.size(), huge);
            bool intact = true;
            // Samples the body instead of reading every byte, and stops at the first mismatch. The
            // size assertion above keeps each index in range, as the loop runs up to huge.
            for (std::size_t i = 0; i < huge && intact; i += 4093) {
                intact = outcomes[0].body[i] == TestHttpServer::hugeBodyByte(i);
            }
            EXPECT_TRUE(intact);
        }
    }
}

// Equal URLs are neither merged while under way nor answered from a cache, so the server must see
// both requests.
TEST_F(HttpClientTest, SameUrlTwiceIsTwoTransfers) {
    get(server.url("/doc"));
    get(server.url("/doc"));
    ASSERT_TRUE(stepUntilOutcomes(2));
    EXPECT_EQ(server.hits("/doc"), 2);
    EXPECT_TRUE(outcomes[0].succeed);
    EXPECT_TRUE(outcomes[1].succeed);
}

// ---------------------------------------------------------------------------------------------------
// Delivery on the main thread
// ---------------------------------------------------------------------------------------------------

TEST_F(HttpClientTest, ResponsesArriveOnlyFromTheSchedulerOncePerRequest) {
    get(server.url("/a"));
    get(server.url("/b"));
    EXPECT_TRUE(outcomes.empty());  // not inside send

    // The update after the sends starts both transfers; they finish on the worker, but nothing is
    // delivered until the scheduler runs again.
    stepOnce();
    // Waits on the server's count without stepping the scheduler, so both answers are out while no
    // delivery has been possible.
    ASSERT_TRUE(waitFor([this] { return server.completedResponses() == 2; }));
    // Time for the worker to receive the answers. A callback made directly from that thread would
    // show up in the check that follows.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(outcomes.empty());

    ASSERT_TRUE(stepUntilOutcomes(2));
    // Further steps after both outcomes are in, so that a response delivered a second time would
    // raise the count above 2.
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
    // Starts at a value the counter cannot have, which tells a callback that never ran from one
    // that saw 0.
    int destroyedDuringCallback = -1;
    auto* request = new CountedRequest(destroyed);
    request->setUrl(server.url("/doc"));
    request->setRequestType(HttpRequest::Type::GET);
    request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
        // Read while the callback is still running, when the request must be alive for the
        // response to refer to.
        destroyedDuringCallback = destroyed.load();
        record(response);
    });
    client()->send(request);
    request->release();  // the client keeps its own reference
    EXPECT_EQ(destroyed.load(), 0);

    ASSERT_TRUE(stepUntilOutcomes(1));
    EXPECT_EQ(destroyedDuringCallback, 0);
    // The test gave up its reference right after sending, so the client's was the last one, and it
    // is gone once the callback has returned.
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(outcomes[0].requestedUrl, server.url("/doc"));
}

// A requester that takes its answer when it needs it leaves the request without a callback: the
// answer waits on the request, its mark set, and holds the request until it is taken. A callback
// given back before the answer comes hears it as usual.
TEST_F(HttpClientTest, ARequestWithoutACallbackKeepsItsAnswerUntilItIsTaken) {
    const struct {
        const char* name;
        const char* path;
        bool callbackGivenBack;
        bool succeed;
    } cases[] = {
        {"a document, kept", "/doc", false, true},
        {"a server error, kept", "/server-error", false, false},
        {"a document, heard by the callback given back", "/doc", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        std::atomic<int> destroyed{0};
        auto* request = new CountedRequest(destroyed);
        // Without this second reference, the release after send would leave the test with no claim
        // on a request it goes on using.
        request->retain();  // the requester's own reference
        request->setUrl(server.url(c.path));
        request->setRequestType(HttpRequest::Type::GET);
        request->setResponseCallback([this](HttpClient*, HttpResponse* response) { record(response); });
        // Fetched before sending, so the test can poll for the answer through the mark alone.
        const HttpRequest::AnsweredMark mark = request->answeredMark();
        client()->send(request);
        request->release();
        // Taking the callback away after send is still in time, because delivery needs a scheduler
        // step and none has run yet. The unset mark checked below confirms it.
        request->setResponseCallback(nullptr);
        if (c.callbackGivenBack) {
            request->setResponseCallback([this](HttpClient*, HttpResponse* response) { record(response); });
        }
        ASSERT_FALSE(mark->load());
        ASSERT_TRUE(stepUntil([&] { return mark->load(); }));
        EXPECT_TRUE(request->isAnswered());
        // With a callback the response is handed over and not kept, so the requester's reference
        // is the last one and its release destroys the request.
        if (c.callbackGivenBack) {
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_EQ(request->keptResponse(), nullptr);
            request->release();
            EXPECT_EQ(destroyed.load(), 1);
            continue;
        }
        EXPECT_TRUE(outcomes.empty()) << "nothing is called";
        // An answer waiting to be taken no longer counts as a pending request.
        EXPECT_EQ(client()->getPendingRequestCount(), 0u);
        // Taking the answer passes ownership to the caller, who has to release it. The request
        // gives it out once, and a second call returns null.
        HttpResponse* answer = request->takeResponse();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(request->takeResponse(), nullptr) << "taken once";
        EXPECT_EQ(answer->getHttpRequest(), request);
        EXPECT_EQ(answer->isSucceed(), c.succeed);
        // The requester's own reference goes first, and the request survives because the answer
        // still holds it. Releasing the answer then destroys both, which is why the counter moves
        // from 0 to 1 only at the end.
        request->release();
        EXPECT_EQ(destroyed.load(), 0) << "the answer holds its request";
        answer->release();
        EXPECT_EQ(destroyed.load(), 1);
    }
}

// send is called from inside a delivery here, so the client has to accept a new request while it
// is handing out responses. The second outcome must be /b, as that request does not exist until /a
// has been recorded.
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

TEST_F(HttpClientTest, ATransferNoLongerWantedIsAbandonedAndItsSlotServesTheNext) {
    // The host's only connection is held by a transfer whose picture then leaves the view.
    std::atomic<int> destroyed{0};
    bool leftTheView = false;
    int dropped = 0;
    // As many hanging transfers as one host may have connections, so that no slot is left for the
    // request that follows.
    const int hanging = static_cast<int>(CurlMultiTransport::kMaxConnectionsPerHost);
    for (int i = 0; i < hanging; ++i) {
        auto* request = new CountedRequest(destroyed);
        // The check reads the flag through a reference, so one assignment later makes all the
        // hanging requests unwanted.
        request->setCancelCheck([&leftTheView] { return leftTheView; });
        request->setDroppedCallback([&dropped] { ++dropped; });
        get(server.url(TestHttpServer::kHangPath), request);
    }
    stepOnce();
    // The hanging requests must have reached the server before /doc is sent. Otherwise /doc could
    // take a free connection and succeed without any slot being given back.
    ASSERT_TRUE(waitFor([&] { return server.hits(TestHttpServer::kHangPath) == hanging; }));
    get(server.url("/doc"));

    leftTheView = true;
    // Has the client look at its requests again now that the flag has changed.
    client()->reviewRequests();
    ASSERT_TRUE(stepUntil([&] { return dropped == hanging && outcomeFor(server.url("/doc")) != nullptr; }));
    // An abandoned request calls its dropped callback and records no outcome, so /doc is the only
    // one in the list.
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].succeed);
    EXPECT_EQ(destroyed.load(), hanging);
    EXPECT_EQ(client()->getPendingRequestCount(), 0u);
}

TEST_F(HttpClientTest, DestroyingDuringHangsReturnsPromptlyAndDropsEverything) {
    std::atomic<int> destroyed{0};
    // Every connection to the host hangs, and one more request waits behind them.
    const int hanging = static_cast<int>(CurlMultiTransport::kMaxConnectionsPerHost);
    for (int i = 0; i < hanging; ++i) {
        get(server.url(TestHttpServer::kHangPath), new CountedRequest(destroyed));
    }
    get(server.url("/doc"), new CountedRequest(destroyed));
    stepOnce();
    // Destruction has to meet transfers that are really under way, not requests that are still
    // queued.
    ASSERT_TRUE(waitFor([&] { return server.hits(TestHttpServer::kHangPath) == hanging; }));

    const auto start = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::cout << "destroyInstance with " << hanging << " hanging transfers took " << milliseconds << " ms\n";
    // The worker wakes at once; the bound is generous for loaded and instrumented runs.
    EXPECT_LT(elapsed, 1s);

    // Steps on after the client is gone, so that a delivery left behind in the scheduler would
    // show itself as an outcome.
    for (int i = 0; i < 30; ++i) {
        stepOnce();
    }
    EXPECT_TRUE(outcomes.empty());
    // The extra one is the request that was still waiting: with one hanging transfer the count has
    // to be 2. That request was dropped before reaching the server, as the hit count for /doc
    // shows.
    EXPECT_EQ(destroyed.load(), hanging + 1);
    EXPECT_EQ(server.hits("/doc"), 0);
}

TEST_F(HttpClientTest, ResponsesPendingDeliveryAreDroppedWithTheClient) {
    std::atomic<int> destroyed{0};
    get(server.url("/doc"), new CountedRequest(destroyed));
    stepOnce();
    // No step is made between this wait and the destruction, so the response has arrived and
    // cannot have been delivered.
    ASSERT_TRUE(waitFor([this] { return server.completedResponses() == 1; }));
    std::this_thread::sleep_for(200ms);  // let the worker hand the response to the scheduler
    HttpClient::destroyInstance();
    // The undelivered response must give up its request as well, or the counter would stay at 0.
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

namespace {

// What a body reader saw and made, for the test that follows.
struct BodyReading {
    // Guards both lists: the reader fills them on the worker, and the test reads them on the main
    // thread.
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<std::string> bodies;
};

}  // namespace

// A request's body reader runs on the transport's worker, before the main thread gets the
// response, only for a body that succeeded; what it made comes with the response.
TEST_F(HttpClientTest, ABodyReaderReadsASucceededBodyOffTheMainThreadAndTheResponseCarriesWhatItMade) {
    // Shared with the readers, which capture it by value, so the record stays alive for as long as
    // any of them does.
    auto reading = std::make_shared<BodyReading>();
    // Needs no lock, because response callbacks run on the main thread only.
    std::vector<std::shared_ptr<const void>> carried;
    for (const char* path : {"/doc", "/server-error", testsupport::TestHttpServer::kEmptyPath}) {
        auto* request = new HttpRequest();
        request->setUrl(server.url(path));
        request->setRequestType(HttpRequest::Type::GET);
        // The result is passed on as a pointer to const void, so the client need not know its
        // type. The shared pointer still destroys the string correctly.
        request->setBodyReader([reading](const std::vector<char>& body) -> std::shared_ptr<const void> {
            const std::lock_guard<std::mutex> lock(reading->mutex);
            reading->threads.push_back(std::this_thread::get_id());
            reading->bodies.emplace_back(body.begin(), body.end());
            return std::make_shared<const std::string>("read: " + reading->bodies.back());
        });
        request->setResponseCallback([this, &carried](HttpClient*, HttpResponse* response) {
            // Stored right before the outcome is recorded, so both lists keep the same order and
            // carried[i] belongs to outcomes[i].
            carried.push_back(response->getReadBody());
            record(response);
        });
        client()->send(request);
        request->release();
    }
    ASSERT_TRUE(stepUntilOutcomes(3));
    const std::lock_guard<std::mutex> lock(reading->mutex);
    // One entry for three requests: the reader was called neither for the status 500 nor for the
    // empty body, although the latter succeeded.
    ASSERT_EQ(reading->bodies, std::vector<std::string>{"hello, world"});
    EXPECT_NE(reading->threads.at(0), std::this_thread::get_id());
    int made = 0;
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
        if (carried[index] == nullptr) {
            continue;
        }
        ++made;
        EXPECT_EQ(outcomes[index].requestedUrl, server.url("/doc"));
        // The cast has to name the very type the reader created, since a pointer to void carries
        // no type to check against.
        EXPECT_EQ(*std::static_pointer_cast<const std::string>(carried[index]), "read: hello, world");
    }
    // Keeps the loop from passing when no response carried anything.
    EXPECT_EQ(made, 1);
}
