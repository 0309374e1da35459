/*
 * Turns each file time into the moment it can be trusted, which isSettled tests against a given
 * clock reading and waitUntilSettled sleeps towards.
 */
#include "publish/SettledTimes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velnorzui::publish {

namespace {

constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kFineMargin = kSecond / 10;
constexpr std::int64_t kWholeSecondsMargin = 2 * kSecond;

// A time of 5.3 s settles at 5.4 s, one of exactly 5 s at 7 s.
std::int64_t settledAt(std::int64_t time) {
    return time + (time % kSecond == 0 ? kWholeSecondsMargin : kFineMargin);
}

}  // namespace

std::int64_t wallClockNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isSettled(std::int64_t time, std::int64_t now) {
    return settledAt(time) <= now;
}

std::int64_t waitUntilSettled(const std::vector<std::int64_t>& times, std::int64_t longest) {
    std::int64_t now = wallClockNow();
    std::int64_t until = now;
    for (std::int64_t time : times) {
        until = std::max(until, settledAt(time));
    }
    // The cap can end the wait before a time far ahead has settled, so callers must still check
    // each time with isSettled.
    until = std::min(until, now + longest);
    while (now < until) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
        now = wallClockNow();
    }
    return now;
}

}  // namespace velnorzui::publish
