// The transport's connection ramp, stepped on a simulated clock: how many connections a burst of
// transfers opens against servers of different speeds, when the worker must wake to open one,
// and what multiplexing and other origins change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/network/ConnectionRamp.h"
#include "engine/network/CurlMultiTransport.h"

namespace {

using engine::network::ConnectionRamp;
using engine::network::CurlMultiTransport;
using Clock = ConnectionRamp::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The transport's own settings: six connections, 5 ms, then 1 ms.
constexpr auto kMaxPerOrigin = static_cast<std::size_t>(CurlMultiTransport::kMaxConnectionsPerHost);
constexpr milliseconds kThreshold = CurlMultiTransport::kConnectionRampWait;
constexpr milliseconds kSlowThreshold = CurlMultiTransport::kConnectionRampSlowWait;
const std::string kOrigin = "http://127.0.0.1:8080";
const std::string kOtherOrigin = "http://127.0.0.1:9090";

ConnectionRamp makeRamp() {
    return ConnectionRamp(ConnectionRamp::Settings{kMaxPerOrigin, kThreshold, kSlowThreshold});
}

// A server that answers every transfer `service` after it started, driven in steps of 100 us the
// way the worker would drive the ramp: finished transfers first, then whatever may start.
struct Burst {
    std::size_t peakAllowance = 0;
    Clock::duration reachedPeakAfter{};
    Clock::duration allFinishedAfter{};
    std::size_t mostRunningAtOnce = 0;
};

Burst runBurst(ConnectionRamp& ramp, int transfers, Clock::duration service) {
    const Clock::time_point start{};
    for (int id = 0; id < transfers; ++id) {
        ramp.add(static_cast<std::uint64_t>(id), kOrigin, start);
    }
    Burst burst;
    std::map<std::uint64_t, Clock::time_point> running;
    std::vector<std::uint64_t> starting;
    int finished = 0;
    for (Clock::time_point now = start; finished < transfers; now += microseconds(100)) {
        for (auto it = running.begin(); it != running.end();) {
            if (it->second + service <= now) {
                ramp.finished(kOrigin);
                ++finished;
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        starting.clear();
        ramp.takeStartable(now, starting);
        for (std::uint64_t id : starting) {
            running.emplace(id, now);
        }
        burst.mostRunningAtOnce = std::max(burst.mostRunningAtOnce, running.size());
        if (ramp.allowance(kOrigin) > burst.peakAllowance) {
            burst.peakAllowance = ramp.allowance(kOrigin);
            burst.reachedPeakAfter = now - start;
        }
        burst.allFinishedAfter = now - start;
        if (now - start > std::chrono::seconds(10)) {
            ADD_FAILURE() << "the burst never finished";
            break;
        }
    }
    return burst;
}

TEST(ConnectionRampTest, ABurstOpensConnectionsOnlyWhileTransfersWaitLongerThanTheThreshold) {
    struct Case {
        const char* name;
        int transfers;
        Clock::duration service;
        std::size_t peakAllowance;
    };
    const Case cases[] = {
        {"a server that answers at once keeps one connection", 20, microseconds(200), 1},
        // The thousandth waits 200 ms in all, but never more than 200 us for a connection.
        {"so it does for a long burst", 1000, microseconds(200), 1},
        {"a server just quicker than the threshold too", 20, microseconds(4900), 1},
        {"a single slow transfer needs no second connection", 1, milliseconds(50), 1},
        // The second waits 5 ms behind the first, then gets a connection of its own.
        {"two slow transfers get two connections", 2, milliseconds(50), 2},
        // Once a second connection was needed, the next transfer waits 1 ms for each further one.
        {"answers a little slower than the threshold get every connection", 20, microseconds(5200), 6},
        {"twenty answers held 50 ms each reach six connections, no more", 20, milliseconds(50), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRamp ramp = makeRamp();
        const Burst burst = runBurst(ramp, c.transfers, c.service);
        EXPECT_EQ(burst.peakAllowance, c.peakAllowance);
        EXPECT_EQ(burst.mostRunningAtOnce, c.peakAllowance) << "transfers running at once follow the ramp";
        EXPECT_EQ(ramp.runningCount(kOrigin), 0u);
        EXPECT_EQ(ramp.waitingCount(), 0u);
    }
}

TEST(ConnectionRampTest, ASlowServerGetsItsSixConnectionsWithinAThresholdAndFourSlowOnes) {
    ConnectionRamp ramp = makeRamp();
    const Burst burst = runBurst(ramp, 20, milliseconds(50));
    ASSERT_EQ(burst.peakAllowance, kMaxPerOrigin);
    EXPECT_EQ(burst.reachedPeakAfter, kThreshold + 4 * kSlowThreshold);
    // Six at once from the start would take 4 rounds of 50 ms; the ramp costs at most its own
    // duration on top.
    EXPECT_GE(burst.allFinishedAfter, 4 * milliseconds(50));
    EXPECT_LE(burst.allFinishedAfter, 4 * milliseconds(50) + kThreshold + 4 * kSlowThreshold);
}

TEST(ConnectionRampTest, TheWorkerIsToldWhenToWakeToOpenTheNextConnection) {
    ConnectionRamp ramp = makeRamp();
    const Clock::time_point start{};
    std::vector<std::uint64_t> starting;
    EXPECT_FALSE(ramp.nextRampTime()) << "nothing waits";

    ramp.add(1, kOrigin, start);
    ramp.takeStartable(start, starting);
    ASSERT_EQ(starting, std::vector<std::uint64_t>{1});
    EXPECT_FALSE(ramp.nextRampTime()) << "a running transfer alone does not open connections";

    const Clock::time_point secondQueued = start + milliseconds(1);
    ramp.add(2, kOrigin, secondQueued);
    ramp.add(3, kOrigin, secondQueued + milliseconds(1));
    ASSERT_TRUE(ramp.nextRampTime());
    EXPECT_EQ(*ramp.nextRampTime(), secondQueued + kThreshold)
        << "counted from when the second was next in line";

    starting.clear();
    ramp.takeStartable(secondQueued + kThreshold - microseconds(100), starting);
    EXPECT_TRUE(starting.empty()) << "too early";
    const Clock::time_point raised = secondQueued + kThreshold;
    ramp.takeStartable(raised, starting);
    EXPECT_EQ(starting, std::vector<std::uint64_t>{2});
    EXPECT_EQ(ramp.allowance(kOrigin), 2u);
    ASSERT_TRUE(ramp.nextRampTime());
    EXPECT_EQ(*ramp.nextRampTime(), raised + kSlowThreshold)
        << "the third is next in line from the second's start on, and the origin has shown itself slow";

    // A connection freed before then takes the waiting transfer instead of a new one.
    ramp.finished(kOrigin);
    starting.clear();
    ramp.takeStartable(raised + kSlowThreshold / 2, starting);
    EXPECT_EQ(starting, std::vector<std::uint64_t>{3});
    EXPECT_EQ(ramp.allowance(kOrigin), 2u);
    EXPECT_FALSE(ramp.nextRampTime());
}

TEST(ConnectionRampTest, OriginsRampApartAndKeepWhatTheyReached) {
    ConnectionRamp ramp = makeRamp();
    runBurst(ramp, 20, milliseconds(50));
    ASSERT_EQ(ramp.allowance(kOrigin), kMaxPerOrigin);
    EXPECT_EQ(ramp.allowance(kOtherOrigin), 1u);

    // The next burst finds the slow origin's connections open; the other starts from one.
    const Clock::time_point later = Clock::time_point{} + std::chrono::seconds(20);
    for (std::uint64_t id = 100; id < 108; ++id) {
        ramp.add(id, kOrigin, later);
        ramp.add(id + 100, kOtherOrigin, later);
    }
    std::vector<std::uint64_t> starting;
    ramp.takeStartable(later, starting);
    EXPECT_EQ(ramp.runningCount(kOrigin), kMaxPerOrigin);
    EXPECT_EQ(ramp.runningCount(kOtherOrigin), 1u);
    EXPECT_EQ(starting.size(), kMaxPerOrigin + 1);
}

TEST(ConnectionRampTest, AMultiplexedOriginRunsEverythingItIsGivenAtOnce) {
    ConnectionRamp ramp = makeRamp();
    ramp.setMultiplexed(kOrigin);
    const Clock::time_point start{};
    for (std::uint64_t id = 0; id < 12; ++id) {
        ramp.add(id, kOrigin, start);
    }
    std::vector<std::uint64_t> starting;
    ramp.takeStartable(start, starting);
    EXPECT_EQ(starting.size(), 12u);
    EXPECT_TRUE(std::is_sorted(starting.begin(), starting.end())) << "in the order given";
    EXPECT_FALSE(ramp.nextRampTime());
}

}  // namespace

namespace {

TEST(ConnectionRampRemoval, ATransferRemovedWhileWaitingNeverStartsAndTakesNoSlot) {
    ConnectionRamp ramp = makeRamp();
    const Clock::time_point start{};
    ramp.add(1, kOrigin, start);
    ramp.add(2, kOrigin, start);
    ramp.add(3, kOrigin, start);
    std::vector<std::uint64_t> starting;
    ramp.takeStartable(start, starting);
    ASSERT_EQ(starting, std::vector<std::uint64_t>{1});

    EXPECT_TRUE(ramp.remove(2, kOrigin, start));
    EXPECT_FALSE(ramp.remove(2, kOrigin, start));
    EXPECT_FALSE(ramp.remove(1, kOrigin, start)) << "running, not waiting";
    EXPECT_FALSE(ramp.remove(3, kOtherOrigin, start));
    EXPECT_EQ(ramp.waitingCount(), 1u);

    ramp.finished(kOrigin);
    starting.clear();
    ramp.takeStartable(start, starting);
    EXPECT_EQ(starting, std::vector<std::uint64_t>{3});
    EXPECT_EQ(ramp.runningCount(kOrigin), 1u);
}

}  // namespace
