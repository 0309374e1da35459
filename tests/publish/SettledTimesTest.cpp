/*
 * Checks when a file time may be relied on, in nanoseconds: isSettled is tried against a fixed
 * now, then waitUntilSettled against the real clock.
 */
#include "publish/SettledTimes.h"

#include <gtest/gtest.h>

using namespace velnorzui::publish;

namespace {

constexpr std::int64_t kMillisecond = 1000000;
constexpr std::int64_t kSecond = 1000 * kMillisecond;

TEST(SettledTimesTest, ATimeIsTrustedOnlyOnceTheClockIsPastItsFileSystemsTick) {
    // The extra 500 ms let a case land on a whole second: one 3.5 s back is settled, one 1.5 s
    // back is not, though a fine time 150 ms back already is.
    const std::int64_t now = 1766361600 * kSecond + 500 * kMillisecond;
    struct Case {
        const char* what;
        std::int64_t time;
        bool settled;
    };
    const Case cases[] = {
        {"a fine time well before", now - 150 * kMillisecond - 7, true},
        {"a fine time just before", now - 30 * kMillisecond - 7, false},
        {"a fine time now", now, false},
        {"a fine time ahead", now + 5 * kSecond + 7, false},
        {"a whole second, three before", now - 3 * kSecond - 500 * kMillisecond, true},
        {"a whole second, one before", now - 1 * kSecond - 500 * kMillisecond, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSettled(c.time, now), c.settled) << c.what;
    }
}

TEST(SettledTimesTest, WaitingEndsWhenEveryTimeHasSettledOrAtTheLongestWait) {
    const std::int64_t start = wallClockNow();
    // At 20 ms back this is nearer than the 30 ms the table calls unsettled, so the call has to
    // wait.
    const std::int64_t recent = start - 20 * kMillisecond - 7;
    const std::int64_t settled = waitUntilSettled({start - 10 * kSecond - 7, recent}, 10 * kSecond);
    EXPECT_TRUE(isSettled(recent, settled));
    // A time stamped far ahead is waited for no longer than asked.
    const std::int64_t ahead = wallClockNow() + 3600 * kSecond + 7;
    EXPECT_LT(waitUntilSettled({ahead}, 10 * kMillisecond), ahead);
}

}  // namespace
