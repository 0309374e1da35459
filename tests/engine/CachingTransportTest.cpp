/*
 * Checks when the HTTP cache answers from its stored copy, when it asks the server again, and when
 * it falls back to an old copy. A CachingTransport is built over a fake network that only records
 * orders, a real disk cache in a temporary folder, and a clock the test moves by hand. A test
 * sends a request, waits for the order to reach the network, answers it with chosen status and
 * headers, and then waits for the outcome. Orders and outcomes are numbered from 1 in order of
 * arrival, and the tests pick them by that number.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/network/CachingTransport.h"
#include "engine/network/DiskCache.h"

namespace {

namespace fs = std::filesystem;
using engine::network::CacheRefresh;
using engine::network::CachingTransport;
using engine::network::DiskCache;
using engine::network::HttpErrorKind;
using engine::network::HttpTransport;
using engine::network::TransferOrder;
using engine::network::TransferOutcome;
using namespace std::chrono_literals;

// This only bounds how long a broken test hangs; the waits return as soon as the awaited item is
// there.
constexpr auto kDeadline = 10s;

// What the network behind the cache was asked, answered by the test. The cache calls it from its
// own thread, so everything is guarded.
struct Network {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TransferOrder> orders;
    HttpTransport::FinishedHandler handler;
};

class FakeNetwork final : public HttpTransport {
  public:
    // Only a reference is kept, so the Network must outlive the transport that owns this object.
    explicit FakeNetwork(Network& network) : _network(network) {}
    void setFinishedHandler(FinishedHandler handler) override {
        std::lock_guard<std::mutex> lock(_network.mutex);
        _network.handler = std::move(handler);
    }
    // Nothing is answered here; the transfer stays open until the test calls answer().
    void start(TransferOrder order) override {
        {
            std::lock_guard<std::mutex> lock(_network.mutex);
            _network.orders.push_back(std::move(order));
        }
        _network.changed.notify_all();
    }
    void shutdown() override {}

  private:
    Network& _network;
};

class CachingTransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velnorzui-caching-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        open();
    }
    void TearDown() override {
        // The transport goes first, so that its cache no longer uses the folder when it is
        // deleted.
        transport.reset();
        fs::remove_all(folder);
    }

    // A new transport on the same folder, as a second start of the program would make.
    void open() {
        // The old transport must be gone before its Network is replaced on the next line, because
        // its FakeNetwork still refers to it.
        transport.reset();
        network = std::make_unique<Network>();
        // The cache reads the time through this function, possibly on its own thread, which is why
        // `now` is atomic.
        transport = std::make_unique<CachingTransport>(std::make_unique<FakeNetwork>(*network),
                                                       std::make_unique<DiskCache>(folder + "/cache"),
                                                       [this] { return now.load(); });
        transport->setFinishedHandler([this](TransferOutcome outcome) {
            {
                std::lock_guard<std::mutex> lock(outcomesMutex);
                outcomes.push_back(std::move(outcome));
            }
            outcomesChanged.notify_all();
        });
    }

    void request(const std::string& url) {
        TransferOrder order;
        order.id = ++nextId;
        order.url = url;
        transport->start(std::move(order));
    }

    // The order the network received for the newest request, once it is there.
    std::optional<TransferOrder> networkOrder(std::size_t count) {
        // `count` starts at 1 and picks that order even if more have arrived since; 0 would index
        // before the start of the vector.
        std::unique_lock<std::mutex> lock(network->mutex);
        // The condition is checked before waiting, so an order that arrived earlier is not missed.
        if (!network->changed.wait_for(lock, kDeadline, [&] { return network->orders.size() >= count; })) {
            return std::nullopt;
        }
        return network->orders[count - 1];
    }

    void answer(const TransferOrder& order, long code, std::string body, std::vector<std::string> headers,
                HttpErrorKind kind = HttpErrorKind::None) {
        TransferOutcome outcome;
        outcome.id = order.id;
        outcome.responseCode = code;
        outcome.succeed = code >= 200 && code <= 299;
        // `kind` matters only outside 200 to 299. A 304 therefore goes in with succeed false and
        // the default kind None, and the cache has to recognise it by its code.
        outcome.errorKind = outcome.succeed ? HttpErrorKind::None : kind;
        outcome.body.assign(body.begin(), body.end());
        for (const std::string& line : headers) {
            outcome.cacheHeaders.addLine(line);
        }
        HttpTransport::FinishedHandler handler;
        {
            std::lock_guard<std::mutex> lock(network->mutex);
            // The handler is copied under the lock and called after it is released; if the call
            // led back into start(), which takes the same mutex, holding it would deadlock.
            handler = network->handler;
        }
        handler(std::move(outcome));
    }

    // Outcomes are kept across open(), so after a restart the numbering goes on, unlike that of
    // the network's orders.
    std::optional<TransferOutcome> outcome(std::size_t count) {
        std::unique_lock<std::mutex> lock(outcomesMutex);
        if (!outcomesChanged.wait_for(lock, kDeadline, [&] { return outcomes.size() >= count; })) {
            return std::nullopt;
        }
        return outcomes[count - 1];
    }

    std::size_t networkOrderCount() {
        std::lock_guard<std::mutex> lock(network->mutex);
        return network->orders.size();
    }

    static std::string bodyOf(const TransferOutcome& outcome) {
        return {outcome.body.begin(), outcome.body.end()};
    }

    // Fetches `url` once through the network, answered with `headers`.
    void visit(const std::string& url, const std::string& body, std::vector<std::string> headers) {
        // Both counts are taken before the request, so visit() works at any point in a test and
        // not just as its first step.
        const std::size_t before = networkOrderCount();
        const std::size_t seen = outcomes.size();
        request(url);
        const auto order = networkOrder(before + 1);
        ASSERT_TRUE(order.has_value());
        answer(*order, 200, body, std::move(headers));
        ASSERT_TRUE(outcome(seen + 1).has_value());
    }

    std::string folder;
    std::atomic<std::int64_t> now{1'800'000'000};
    std::unique_ptr<Network> network;
    std::unique_ptr<CachingTransport> transport;
    std::uint64_t nextId = 0;
    std::mutex outcomesMutex;
    std::condition_variable outcomesChanged;
    std::vector<TransferOutcome> outcomes;
};

TEST_F(CachingTransportTest, AFreshCopyAnswersWithoutTheNetworkAlsoAfterARestart) {
    visit("http://a.test/feed.json", "the feed", {"Cache-Control: max-age=600"});
    // The restart also brings a new, empty Network, so the zero orders at the end show that the
    // copy came from the disk.
    open();
    // 300 of the 600 seconds have passed, so the copy is still fresh.
    now += 300;
    request("http://a.test/feed.json");
    const auto answered = outcome(2);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(answered->succeed);
    EXPECT_EQ(bodyOf(*answered), "the feed");
    // Zero marks an ordinary answer; a time here would mean a copy shown because the server
    // failed.
    EXPECT_EQ(answered->offlineCopyTime, 0);
    EXPECT_EQ(networkOrderCount(), 0u);
}

TEST_F(CachingTransportTest, AStaleCopyIsRevalidatedAndA304AnswersWithIt) {
    visit("http://a.test/pic.jpg", "picture bytes",
          {"ETag: \"abc\"", "Last-Modified: Mon, 21 Dec 2026 17:00:00 GMT", "Cache-Control: no-cache"});
    // The clock has not moved, but no-cache means that even a new copy must be confirmed before
    // use.
    request("http://a.test/pic.jpg");
    const auto order = networkOrder(2);
    ASSERT_TRUE(order.has_value());
    // Both validators stored with the first answer are sent back, so the server can reply without
    // a body.
    EXPECT_EQ(order->headers, (std::vector<std::string>{"If-None-Match: \"abc\"",
                                                        "If-Modified-Since: Mon, 21 Dec 2026 17:00:00 GMT"}));
    answer(*order, 304, "", {"Cache-Control: max-age=100"});
    const auto answered = outcome(2);
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(answered->succeed);
    // The requester never sees the 304: it gets a 200 with the stored body.
    EXPECT_EQ(answered->responseCode, 200);
    EXPECT_EQ(bodyOf(*answered), "picture bytes");
    // The 304's lifetime now holds: the next use asks nobody.
    request("http://a.test/pic.jpg");
    ASSERT_TRUE(outcome(3).has_value());
    EXPECT_EQ(networkOrderCount(), 2u);
}

TEST_F(CachingTransportTest, WhatMayNotBeKeptIsFetchedEveryTime) {
    // In the first case no-store outweighs the max-age beside it; in the second the answer depends
    // on the cookie, so it may not be reused.
    const std::vector<std::vector<std::string>> refusals = {
        {"Cache-Control: no-store, max-age=600"},
        {"Cache-Control: max-age=600", "Vary: Cookie"},
    };
    std::size_t orders = 0;
    for (const auto& headers : refusals) {
        visit("http://a.test/private", "secret", headers);
        ++orders;
        const std::size_t seen = outcomes.size();
        request("http://a.test/private");
        // Each round takes two orders, one in visit() and one here: 1 and 2 in the first round, 3
        // and 4 in the second.
        const auto order = networkOrder(++orders);
        ASSERT_TRUE(order.has_value()) << headers[0];
        // A kept copy could have added conditional headers; the second request must go out as
        // plain as the first.
        EXPECT_TRUE(order->headers.empty());
        answer(*order, 200, "secret", headers);
        ASSERT_TRUE(outcome(seen + 1).has_value());
    }
}

TEST_F(CachingTransportTest, WhenTheServerIsDownTheCopyIsShownAsAnOfflineCopy) {
    now = 1'800'000'000;
    visit("http://a.test/feed.json", "yesterday's feed", {"ETag: \"1\""});
    // The offline copy must carry the time it was received, not the time of the failed request a
    // day later.
    const std::int64_t received = now;
    now += 24 * 3600;
    struct Failure {
        long code;
        HttpErrorKind kind;
        bool offline;
    };
    // A server that cannot be reached or answers 503 brings back the copy, while a 404 or a failed
    // secure connection is reported as a failure. All rows use the one copy stored above, so the
    // offline rows also show that a failure does not use it up.
    const Failure failures[] = {
        {0, HttpErrorKind::NoAnswer, true},         {0, HttpErrorKind::ConnectionRefused, true},
        {0, HttpErrorKind::TimedOut, true},         {0, HttpErrorKind::HostNotFound, true},
        {503, HttpErrorKind::HttpStatus, true},     {404, HttpErrorKind::HttpStatus, false},
        {0, HttpErrorKind::SecureConnection, false}};
    // visit() took order 1 and outcome 1, and each row adds one of both, so a single counter
    // serves for the two.
    std::size_t count = 1;
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.code);
        request("http://a.test/feed.json");
        const auto order = networkOrder(++count);
        ASSERT_TRUE(order.has_value());
        answer(*order, failure.code, "", {}, failure.kind);
        const auto answered = outcome(count);
        ASSERT_TRUE(answered.has_value());
        EXPECT_EQ(answered->succeed, failure.offline);
        if (failure.offline) {
            EXPECT_EQ(bodyOf(*answered), "yesterday's feed");
            EXPECT_EQ(answered->offlineCopyTime, received);
        } else {
            EXPECT_EQ(answered->offlineCopyTime, 0);
        }
    }
}

TEST_F(CachingTransportTest, MustRevalidateIsNeverShownStale) {
    visit("http://a.test/live.json", "live", {"Cache-Control: max-age=1, must-revalidate"});
    // Ten seconds exceed the max-age of 1, so the copy is stale and the server has to be asked.
    now += 10;
    request("http://a.test/live.json");
    const auto order = networkOrder(2);
    ASSERT_TRUE(order.has_value());
    answer(*order, 0, "", {}, HttpErrorKind::NoAnswer);
    const auto answered = outcome(2);
    ASSERT_TRUE(answered.has_value());
    // The same NoAnswer failure brings back the stored copy in the test above; must-revalidate
    // forbids that here.
    EXPECT_FALSE(answered->succeed);
}

TEST_F(CachingTransportTest, RefreshRevalidatesFreshCopiesAndReloadFetchesThemWhole) {
    visit("http://a.test/feed.json", "v1", {"Cache-Control: max-age=600", "ETag: \"1\""});
    transport->refreshCache(CacheRefresh::Revalidate);
    request("http://a.test/feed.json");
    auto order = networkOrder(2);
    ASSERT_TRUE(order.has_value());
    // The copy has most of its 600 seconds left, so only the refresh can have caused this
    // conditional request.
    EXPECT_EQ(order->headers, std::vector<std::string>{"If-None-Match: \"1\""});
    // The copy and the refresh share the same clock value, and the copy counted as older than the
    // refresh. Moving the clock gives the 304 a later time, so the confirmed copy counts as newer.
    now += 5;
    answer(*order, 304, "", {});
    ASSERT_TRUE(outcome(2).has_value());
    // Confirmed after the refresh: fresh again.
    request("http://a.test/feed.json");
    ASSERT_TRUE(outcome(3).has_value());
    EXPECT_EQ(networkOrderCount(), 2u);

    transport->refreshCache(CacheRefresh::Reload);
    request("http://a.test/feed.json");
    order = networkOrder(3);
    ASSERT_TRUE(order.has_value());
    // The ETag "1" is still known from before, but a reload must not send it, or the server could
    // answer 304 and the old body would stay.
    EXPECT_TRUE(order->headers.empty());
    answer(*order, 200, "v2", {"Cache-Control: max-age=600", "ETag: \"2\""});
    const auto reloaded = outcome(4);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(bodyOf(*reloaded), "v2");
}

TEST_F(CachingTransportTest, ShutdownWithTransfersOnTheirWayEndsPromptlyAndSilently) {
    request("http://a.test/slow");
    // Waiting for the order makes sure the transfer has really reached the network before the
    // shutdown.
    const auto order = networkOrder(1);
    ASSERT_TRUE(order.has_value());
    transport->shutdown();
    // This calls the handler the cache left with the network, as a late transfer would; it must
    // still be callable after shutdown() and pass nothing on.
    answer(*order, 200, "late", {});
    EXPECT_TRUE(outcomes.empty());
}

}  // namespace
