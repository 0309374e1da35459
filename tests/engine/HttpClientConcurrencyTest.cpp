// Concurrent transfers against real servers on 127.0.0.1: a hanging or trickling server holds
// back only its own transfers, stalled transfers end early, and connections are kept alive and
// bounded per host. Time bounds here are generous fail-safes: they tell overlapping transfers from
// queued ones, they are not speed targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "engine/HttpClientFixture.h"
#include "engine/network/CurlMultiTransport.h"
#include "support/TestHttpServer.h"

namespace {

using namespace httptest;
using engine::network::CurlMultiTransport;
using testsupport::TestHttpServer;

// Long enough to be running for the whole of any test that uses it.
constexpr const char* kSlowTricklePath = "/slow-trickle";

class HttpClientConcurrencyTest : public HttpClientFixture {
  protected:
    void SetUp() override {
        HttpClientFixture::SetUp();
        for (TestHttpServer* each : {&server, &other}) {
            each->serve("/doc", "hello, world", "application/json");
            each->serve("/a", "first");
            each->serve("/b", "second");
            each->serve("/c", "third");
            // 1 byte every 100 ms for 30 s.
            each->trickle(kSlowTricklePath, 300, 1, 100);
            ASSERT_TRUE(each->start());
        }
    }

    void TearDown() override {
        HttpClientFixture::TearDown();
        server.stop();
        other.stop();
    }

    static long long millisecondsBetween(std::chrono::steady_clock::time_point from,
                                         std::chrono::steady_clock::time_point to) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    }

    TestHttpServer server;
    TestHttpServer other;
};

TEST_F(HttpClientConcurrencyTest, TransfersRunConcurrentlyAndArriveInFinishOrder) {
    server.hold("/a");
    get(server.url("/a"));
    get(server.url("/b"));
    get(server.url(TestHttpServer::kTricklePath));
    get(server.url("/c"));
    get(server.url("/doc"));

    // Everything behind the held transfer finishes meanwhile.
    ASSERT_TRUE(stepUntilOutcomes(4));
    EXPECT_EQ(outcomeFor(server.url("/a")), nullptr);
    EXPECT_EQ(server.hits("/a"), 1);
    // The trickle takes half a second, so the short ones overtake it.
    EXPECT_EQ(outcomes[3].requestedUrl, server.url(TestHttpServer::kTricklePath));

    server.release("/a");
    ASSERT_TRUE(stepUntilOutcomes(5));
    EXPECT_EQ(outcomes[4].requestedUrl, server.url("/a"));
    for (const Outcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.succeed) << outcome.requestedUrl << ": " << outcome.error;
    }
    EXPECT_EQ(outcomeFor(server.url("/a"))->body, "first");
    EXPECT_EQ(outcomeFor(server.url(TestHttpServer::kTricklePath))->body, TestHttpServer::trickleBody());
}

TEST_F(HttpClientConcurrencyTest, HangingAndTricklingTransfersDoNotDelayOtherFetches) {
    // Five of the host's six slots are stuck, for far longer than the test.
    for (int i = 0; i < 4; ++i) {
        get(server.url(TestHttpServer::kHangPath));
    }
    get(server.url(kSlowTricklePath));
    stepOnce();
    ASSERT_TRUE(waitFor([this] { return server.hits(TestHttpServer::kHangPath) == 4; }));

    const auto sent = std::chrono::steady_clock::now();
    get(server.url("/doc"));
    get(other.url("/doc"));
    ASSERT_TRUE(stepUntilOutcomes(2));
    ASSERT_EQ(outcomes.size(), 2u);
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.requestedUrl);
        EXPECT_TRUE(outcome.succeed) << outcome.error;
        EXPECT_EQ(outcome.body, "hello, world");
        const long long waited = millisecondsBetween(sent, outcome.arrived);
        std::cout << outcome.requestedUrl << " arrived " << waited << " ms after it was sent\n";
        EXPECT_LT(waited, 2000);
    }
}

TEST_F(HttpClientConcurrencyTest, TheLowSpeedLimitEndsStalledTransfersLongBeforeTheTimeout) {
    // 10 bytes every 100 ms for 2 s: 100 bytes a second.
    server.trickle("/crawl", 20, 10, 100);
    client()->setTimeoutForRead(30);
    client()->setLowSpeedLimit(1000, 1);
    const auto sent = std::chrono::steady_clock::now();
    get(server.url(TestHttpServer::kHangPath));
    get(server.url("/crawl"));
    get(server.url("/doc"));
    stepOnce();
    // Transfers that start now run without the check and live through the crawl.
    client()->setLowSpeedLimit(0, 0);
    other.trickle("/crawl-unchecked", 20, 10, 100);
    get(other.url("/crawl-unchecked"));

    ASSERT_TRUE(stepUntilOutcomes(4));
    for (const char* path : {TestHttpServer::kHangPath, "/crawl"}) {
        SCOPED_TRACE(path);
        const Outcome* stalled = outcomeFor(server.url(path));
        ASSERT_NE(stalled, nullptr);
        EXPECT_FALSE(stalled->succeed);
        EXPECT_FALSE(stalled->error.empty());
        const long long waited = millisecondsBetween(sent, stalled->arrived);
        std::cout << path << " ended as stalled after " << waited << " ms\n";
        EXPECT_LT(waited, 10000);
    }
    EXPECT_TRUE(outcomeFor(server.url("/doc"))->succeed);
    const Outcome* unchecked = outcomeFor(other.url("/crawl-unchecked"));
    ASSERT_NE(unchecked, nullptr);
    EXPECT_TRUE(unchecked->succeed) << unchecked->error;
    EXPECT_EQ(unchecked->body.size(), 200u);
}

TEST_F(HttpClientConcurrencyTest, SequentialRequestsShareOneKeptAliveConnection) {
    for (const char* path : {"/a", "/b", "/c", "/doc", "/a"}) {
        get(server.url(path));
        ASSERT_TRUE(stepUntilOutcomes(outcomes.size() + 1));
    }
    EXPECT_EQ(server.totalHits(), 5);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(HttpClientConcurrencyTest, OneHostGetsAtMostSixConnectionsWhichAreThenReused) {
    const int perHost = static_cast<int>(CurlMultiTransport::kMaxConnectionsPerHost);
    server.hold("/a");
    for (int i = 0; i < perHost + 4; ++i) {
        get(server.url("/a"));
    }
    stepOnce();
    ASSERT_TRUE(waitFor([&] { return server.hits("/a") == perHost; }));
    // A fail-safe pause in which a seventh transfer would have reached the server.
    const auto pause = std::chrono::steady_clock::now() + 200ms;
    stepUntil([&] { return std::chrono::steady_clock::now() > pause; });
    EXPECT_EQ(server.hits("/a"), perHost);
    EXPECT_TRUE(outcomes.empty());

    server.release("/a");
    ASSERT_TRUE(stepUntilOutcomes(static_cast<std::size_t>(perHost) + 4));
    for (const Outcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.succeed) << outcome.error;
    }
    EXPECT_LE(server.connectionCount(), perHost);

    // Later transfers ride on the connections kept alive.
    const int opened = server.connectionCount();
    for (const char* path : {"/b", "/c", "/doc"}) {
        get(server.url(path));
    }
    ASSERT_TRUE(stepUntilOutcomes(static_cast<std::size_t>(perHost) + 7));
    EXPECT_EQ(server.connectionCount(), opened);
}

TEST_F(HttpClientConcurrencyTest, TwentyDelayedResponsesOverlap) {
    constexpr int kRequests = 20;
    constexpr auto kDelay = 50ms;
    server.setResponseDelay(kDelay);
    auto path = [](int i) { return "/picture-" + std::to_string(i); };
    for (int i = 0; i < kRequests; ++i) {
        server.serve(path(i), std::string(1000, 'p'));
    }

    // One at a time, each sent when the previous one has arrived: what a sequential client does.
    const auto sequentialStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
        get(server.url(path(i)));
        ASSERT_TRUE(stepUntilOutcomes(outcomes.size() + 1));
    }
    const long long sequential = millisecondsBetween(sequentialStart, std::chrono::steady_clock::now());

    const std::size_t before = outcomes.size();
    const auto concurrentStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
        get(server.url(path(i)));
    }
    ASSERT_TRUE(stepUntilOutcomes(before + kRequests));
    const long long concurrent = millisecondsBetween(concurrentStart, std::chrono::steady_clock::now());

    std::cout << kRequests << " requests, " << kDelay.count() << " ms server delay each: one at a time "
              << sequential << " ms, all sent at once " << concurrent << " ms\n";
    for (const Outcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.succeed) << outcome.error;
    }
    // Queued one behind another they could not take less than the sum of the delays.
    EXPECT_LT(concurrent, kRequests * kDelay.count());
    EXPECT_LE(server.connectionCount(), static_cast<int>(CurlMultiTransport::kMaxConnectionsPerHost));
}

}  // namespace
