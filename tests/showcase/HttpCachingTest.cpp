// How the showcase decides between a whole answer, a part, "not modified" and "not satisfiable".
#include <gtest/gtest.h>

#include "showcase/HttpCaching.h"

namespace {

using namespace velnorzui::showcase;

// Asks planAnswer about one 100 byte resource, varying only the request headers and whether the
// resource may be compressed. The rows also fix which header wins: a tag that does not match gives
// 200 even when the date alone would have given 304.
TEST(HttpCaching, PlansFollowTheConditionalAndRangeHeaders) {
    ResourceFacts facts;
    facts.size = 100;
    facts.etag = "\"abc\"";
    facts.modified = 1000000000;
    const std::string modified = httpDate(facts.modified);
    struct PlanCase {
        const char* name;
        AnswerRequest request;
        bool compressible;
        int status;
        bool gzip;
        std::uint64_t offset;
        std::uint64_t length;
    };
    // The four parameters are strings, so the compiler cannot notice a swapped pair: the order is
    // tag, date, encoding, range. Rows leave unused headers empty.
    const auto ask = [](std::string ifNoneMatch, std::string ifModifiedSince, std::string encoding,
                        std::string range) {
        AnswerRequest request;
        request.ifNoneMatch = std::move(ifNoneMatch);
        request.ifModifiedSince = std::move(ifModifiedSince);
        request.acceptEncoding = std::move(encoding);
        request.range = std::move(range);
        return request;
    };
    // Range ends are inclusive: "10-19" is 10 bytes from offset 10, "90-" runs to byte 99, "-5"
    // means the last five from offset 95, and "95-500" is cut to five bytes. Starting at 100 is
    // past the last byte and gives 416. Ranges that are malformed, backwards, multiple or too
    // large for 64 bits are ignored, and the whole is sent with 200.
    const PlanCase cases[] = {
        {"plain", ask("", "", "", ""), false, 200, false, 0, 100},
        {"same validator", ask("\"abc\"", "", "", ""), false, 304, false, 0, 100},
        {"any validator", ask("*", "", "", ""), false, 304, false, 0, 100},
        {"weak form", ask("W/\"abc\"", "", "", ""), false, 304, false, 0, 100},
        {"other validator wins over the date", ask("\"x\"", modified, "", ""), false, 200, false, 0, 100},
        {"not changed since", ask("", modified, "", ""), false, 304, false, 0, 100},
        {"changed since", ask("", httpDate(facts.modified - 1), "", ""), false, 200, false, 0, 100},
        {"a date that is none", ask("", "yesterday", "", ""), false, 200, false, 0, 100},
        {"gzip accepted", ask("", "", "deflate, gzip", ""), true, 200, true, 0, 100},
        {"gzip refused", ask("", "", "gzip;q=0", ""), true, 200, false, 0, 100},
        {"pictures are not compressed", ask("", "", "gzip", ""), false, 200, false, 0, 100},
        {"compressed validator", ask("\"abc\"", "", "gzip", ""), true, 200, true, 0, 100},
        {"range", ask("", "", "", "bytes=10-19"), false, 206, false, 10, 10},
        {"open range", ask("", "", "", "bytes=90-"), false, 206, false, 90, 10},
        {"suffix range", ask("", "", "", "bytes=-5"), false, 206, false, 95, 5},
        {"range past the end clipped", ask("", "", "", "bytes=95-500"), false, 206, false, 95, 5},
        {"range outside", ask("", "", "", "bytes=100-"), false, 416, false, 0, 0},
        {"several ranges: the whole", ask("", "", "", "bytes=0-1,5-6"), false, 200, false, 0, 100},
        {"nonsense range: the whole", ask("", "", "", "bytes=x-"), false, 200, false, 0, 100},
        {"backwards range: the whole", ask("", "", "", "bytes=9-2"), false, 200, false, 0, 100},
        {"huge numbers: the whole", ask("", "", "", "bytes=99999999999999999999-"), false, 200, false, 0,
         100},
    };
    for (const PlanCase& planCase : cases) {
        ResourceFacts these = facts;
        // Compressibility changes tag matching too: the plain tag with gzip accepted gives 200 on
        // a compressible resource, because the compressed form does not share that tag.
        these.compressible = planCase.compressible;
        const AnswerPlan plan = planAnswer(planCase.request, these);
        EXPECT_EQ(plan.status, planCase.status) << planCase.name;
        EXPECT_EQ(plan.gzip, planCase.gzip) << planCase.name;
        // Offset and length are compared only for answers that carry content, so those columns
        // mean nothing in 304 and 416 rows. For gzip the length stays 100, the size before
        // compression.
        if (plan.status == 206 || plan.status == 200) {
            EXPECT_EQ(plan.offset, planCase.offset) << planCase.name;
            EXPECT_EQ(plan.length, planCase.length) << planCase.name;
        }
    }
}

TEST(HttpCaching, DatesGoBothWays) {
    EXPECT_EQ(httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<std::time_t>(784111777));
    // The whole text has to be a date; a valid beginning is not enough.
    EXPECT_FALSE(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT trailing"));
    EXPECT_FALSE(parseHttpDate(""));
}

}  // namespace
