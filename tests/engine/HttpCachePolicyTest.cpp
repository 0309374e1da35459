/*
 * Tests the rules that decide whether an HTTP answer may be stored, how long it stays fresh and
 * whether it may be shown stale. Header lines are parsed into CacheHeaders, and a policy is built
 * from them with the times at which the request was sent and the answer came. No clock and no
 * network are involved: the times are derived from one fixed server date, so the results are the
 * same on every run. The table covers the headers, and the tests after it cover status codes, age
 * and date formats.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/network/HttpCachePolicy.h"

namespace {

using engine::network::CacheHeaders;
using engine::network::HttpCachePolicy;
using engine::network::parseHttpDate;

// 21 Dec 2026 18:00:00 GMT and the same an hour, a day and ten days earlier.
constexpr const char* kServerDate = "Mon, 21 Dec 2026 18:00:00 GMT";
constexpr const char* kHourEarlier = "Mon, 21 Dec 2026 17:00:00 GMT";
constexpr const char* kTenDaysEarlier = "Fri, 11 Dec 2026 18:00:00 GMT";
constexpr const char* kTwentyDaysEarlier = "Tue, 01 Dec 2026 18:00:00 GMT";

// Seconds on the scale parseHttpDate uses. The result is dereferenced unchecked, so the constant
// must stay a date the parser accepts.
std::int64_t serverTime() {
    return *parseHttpDate(kServerDate);
}

// Lines are added in the order given, which matters: a later status line begins a new answer and
// drops the headers before it.
CacheHeaders headersFrom(const std::vector<const char*>& lines) {
    CacheHeaders headers;
    for (const char* line : lines) {
        headers.addLine(line);
    }
    return headers;
}

// One row: the header lines, the freshness expected from them in seconds, and whether the answer
// may be stored and be served stale.
struct FreshnessCase {
    const char* name;
    std::vector<const char*> lines;
    std::int64_t freshSeconds;
    bool storable;
    bool mayServeStale;
};

class HttpCachePolicyCases : public ::testing::TestWithParam<FreshnessCase> {};

TEST_P(HttpCachePolicyCases, FreshnessStorageAndStaleUseFollowTheHeaders) {
    const FreshnessCase& c = GetParam();
    const CacheHeaders headers = headersFrom(c.lines);
    const std::int64_t received = serverTime();
    // Sent and received at the same moment, so no travel time adds to the age and the lifetime can
    // be tested from the moment of receipt.
    const HttpCachePolicy policy(headers, received, received);
    EXPECT_EQ(HttpCachePolicy::isStorable(200, headers), c.storable);
    EXPECT_EQ(policy.freshnessLifetime(), c.freshSeconds);
    // The lifetime is an open end: with max-age=600 the answer is fresh at 599 s and stale at 600
    // s. A lifetime of 0 has no fresh second to test.
    if (c.freshSeconds > 0) {
        EXPECT_TRUE(policy.isFresh(received + c.freshSeconds - 1));
    }
    EXPECT_FALSE(policy.isFresh(received + c.freshSeconds));
    EXPECT_EQ(policy.mayServeStale(), c.mayServeStale);
}

// Without max-age or Expires the lifetime is a tenth of the time since Last-Modified, at most one
// day. An hour gives 3600 / 10 = 360 s and ten days give 86400 s; twenty days would give two days
// and are cut to one. An unreadable or negative max-age counts as 0, and no-cache gives 0 even
// beside max-age=600. In the redirect row the no-store of the 301 must not reach the 200 after it,
// which leaves 7 s.
INSTANTIATE_TEST_SUITE_P(
    Headers, HttpCachePolicyCases,
    ::testing::Values(
        FreshnessCase{
            "NothingSaid", {"HTTP/1.1 200 OK", "Date: Mon, 21 Dec 2026 18:00:00 GMT"}, 0, true, true},
        FreshnessCase{"MaxAge",
                      {"Date: Mon, 21 Dec 2026 18:00:00 GMT", "Cache-Control: public, max-age=600"},
                      600,
                      true,
                      true},
        FreshnessCase{"MaxAgeBeatsExpires",
                      {"Date: Mon, 21 Dec 2026 18:00:00 GMT", "Expires: Tue, 22 Dec 2026 18:00:00 GMT",
                       "cache-control: MAX-AGE=60"},
                      60,
                      true,
                      true},
        FreshnessCase{"Expires",
                      {"Date: Mon, 21 Dec 2026 18:00:00 GMT", "Expires: Mon, 21 Dec 2026 19:00:00 GMT"},
                      3600,
                      true,
                      true},
        FreshnessCase{"ExpiresNotADate", {"Expires: 0"}, 0, true, true},
        FreshnessCase{"UnreadableMaxAgeIsStale", {"Cache-Control: max-age=soon"}, 0, true, true},
        FreshnessCase{"NegativeMaxAgeIsStale", {"Cache-Control: max-age=-5"}, 0, true, true},
        FreshnessCase{"HeuristicTenthOfTheAge",
                      {"Date: Mon, 21 Dec 2026 18:00:00 GMT", "Last-Modified: Fri, 11 Dec 2026 18:00:00 GMT"},
                      24 * 3600,
                      true,
                      true},
        FreshnessCase{"HeuristicAtMostADay",
                      {"Date: Mon, 21 Dec 2026 18:00:00 GMT", "Last-Modified: Tue, 01 Dec 2026 18:00:00 GMT"},
                      24 * 3600,
                      true,
                      true},
        FreshnessCase{"HeuristicOfAnHour",
                      {"Date: Mon, 21 Dec 2026 18:00:00 GMT", "Last-Modified: Mon, 21 Dec 2026 17:00:00 GMT"},
                      360,
                      true,
                      true},
        FreshnessCase{"NoCacheAlwaysAsks", {"Cache-Control: no-cache, max-age=600"}, 0, true, true},
        FreshnessCase{"NoStoreIsNotKept", {"Cache-Control: no-store"}, 0, false, true},
        FreshnessCase{
            "MustRevalidateIsNotShownStale", {"Cache-Control: max-age=10, must-revalidate"}, 10, true, false},
        FreshnessCase{
            "VaryOnEncodingIsKept", {"Vary: Accept-Encoding", "Cache-Control: max-age=5"}, 5, true, true},
        FreshnessCase{"VaryOnAnythingElseIsNot", {"Vary: Accept-Encoding, User-Agent"}, 0, false, true},
        FreshnessCase{"VaryStarIsNot", {"Vary: *"}, 0, false, true},
        FreshnessCase{
            "ARedirectsHeadersAreForgotten",
            {"HTTP/1.1 301 Moved", "Cache-Control: no-store", "HTTP/1.1 200 OK", "Cache-Control: max-age=7"},
            7,
            true,
            true}),
    [](const ::testing::TestParamInfo<FreshnessCase>& param) { return std::string(param.param.name); });

TEST(HttpCachePolicy, OnlyCompleteAnswersAreKept) {
    // A generous max-age, so a refusal below can come only from the status code.
    const CacheHeaders headers = headersFrom({"Cache-Control: max-age=600"});
    // Includes a partial answer (206) and a 304, which has no body of its own; redirects and
    // errors are refused as well, however long their headers allow.
    for (const long code : {206L, 301L, 304L, 404L, 500L}) {
        EXPECT_FALSE(HttpCachePolicy::isStorable(code, headers)) << code;
    }
}

TEST(HttpCachePolicy, AgeCountsTheTimeOnTheWayAndTheAgeHeader) {
    const std::int64_t received = serverTime();
    // The server's copy is already 100 s old, and the answer took 20 s to come.
    const CacheHeaders headers =
        headersFrom({"Date: Mon, 21 Dec 2026 18:00:00 GMT", "Age: 100", "Cache-Control: max-age=300"});
    // Sent 20 s before it was received. With the 100 s from the Age header the answer is 120 s old
    // on arrival, so of its 300 s only 180 remain: fresh after 179 s, stale after 180.
    const HttpCachePolicy policy(headers, received - 20, received);
    EXPECT_EQ(policy.currentAge(received), 120);
    EXPECT_TRUE(policy.isFresh(received + 179));
    EXPECT_FALSE(policy.isFresh(received + 180));
}

TEST(HttpCachePolicy, HttpDatesInEveryFormatAndNonsense) {
    const std::int64_t expected = serverTime();
    // The older form with a full weekday and a two-digit year, where 26 must be read as 2026. The
    // next line is the form C's asctime writes, which names no time zone and is taken as GMT.
    EXPECT_EQ(parseHttpDate("Monday, 21-Dec-26 18:00:00 GMT"), expected);
    EXPECT_EQ(parseHttpDate("Mon Dec 21 18:00:00 2026"), expected);
    EXPECT_EQ(parseHttpDate(kHourEarlier), expected - 3600);
    EXPECT_EQ(parseHttpDate(kTenDaysEarlier), expected - 10 * 24 * 3600);
    EXPECT_EQ(parseHttpDate(kTwentyDaysEarlier), expected - 20 * 24 * 3600);
    // Text that is no date gives an empty optional and not time zero, so a caller can tell a
    // missing date from a real one.
    EXPECT_EQ(parseHttpDate(""), std::nullopt);
    EXPECT_EQ(parseHttpDate("yesterday-ish"), std::nullopt);
}

}  // namespace
