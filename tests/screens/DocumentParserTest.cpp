/*
 * Runs parseDocument over small JSON texts and checks what it accepts, what it leaves in the
 * document and what it says on failure. One table of texts drives the parameterized
 * accept-or-reject test; other tests parse the same text with rapidjson's own Parse and compare
 * the two documents by writing both out again. The rest covers failure offsets and messages,
 * duplicate names, reuse of a document and nesting deep enough to exhaust a recursive parser's
 * stack. The tests share no state, as each makes its own documents.
 */
#include <string>

#include <gtest/gtest.h>

#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "screens/DocumentParser.h"

namespace {

using velnorzui::parseDocument;

// --- Which texts are read ---------------------------------------------------------------------------

struct ReadCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    // A std::string rather than a pointer, so that a text can be assembled from repeated digits or
    // hold a NUL in its middle.
    std::string text;
    bool read;
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct, whose text can
// be hundreds of digits long.
std::ostream& operator<<(std::ostream& stream, const ReadCase& readCase) {
    return stream << readCase.name;
}

class DocumentReadTest : public ::testing::TestWithParam<ReadCase> {};

// Checks the return value and the document together: a rejected text must leave a null document,
// and an accepted one an object or array, which is never null.
TEST_P(DocumentReadTest, ReadsOnlyWholeDocumentsWithNumbersADoubleHolds) {
    rapidjson::Document document;
    // c_str() hands over no length, so the parser sees the text up to its first NUL.
    EXPECT_EQ(parseDocument(GetParam().text.c_str(), document), GetParam().read);
    EXPECT_EQ(document.IsNull(), !GetParam().read);
}

// The length 17 in EndsAtFirstNul covers the 7 bytes of the object, the NUL and the 9 bytes after
// it; without it the string would stop at the NUL and the case would test nothing. In the wrapping
// cases, -2147483639 lies nine above the smallest 32-bit int, so more than nine fraction digits
// carry the exponent past it. The same characters inside a string or a key are no number and must
// be accepted. For plain digits the limit lies between 300 nines, which a double holds, and 400,
// which it doesn't.
INSTANTIATE_TEST_SUITE_P(
    Texts, DocumentReadTest,
    ::testing::Values(
        ReadCase{"Empty", "", false}, ReadCase{"WhiteSpace", " \t\r\n ", false},
        ReadCase{"EmptyArray", "[]", true}, ReadCase{"EmptyObject", " {} ", true},
        ReadCase{"TrailingObject", "{} {}", false}, ReadCase{"TrailingWord", "{\"a\":1} x", false},
        ReadCase{"ScalarRoot", "1", false}, ReadCase{"StringRoot", "\"text\"", false},
        ReadCase{"EndsAtFirstNul", std::string("{\"a\":1}\0 trailing", 17), true},
        ReadCase{"NotJson", "{a:1}", false},
        // The number defect of the parser: exponent and fraction digits overflow its counter.
        ReadCase{"WrappingExponent", "[1.00000000001e-2147483639]", false},
        ReadCase{"WrappingExponentNegative", "[-1.00000000001e-2147483639]", false},
        ReadCase{"WrappingExponentOfZero", "[0.0000000000e-2147483639]", false},
        ReadCase{"WrappingExponentInObject", "{\"x\":1.5e-2147483647}", false},
        ReadCase{"WrappingExponentAfterEscapedQuote", "[\"\\\"\", 1.00000000001e-2147483639]", false},
        ReadCase{"WrappingExponentInsideAString", "[\"1.00000000001e-2147483639\"]", true},
        ReadCase{"WrappingExponentAsKey", "{\"1.00000000001e-2147483639\": 2}", true},
        // Numbers too large for a double; ones too small read as zero.
        ReadCase{"TooLarge", "[1e309]", false}, ReadCase{"TooLargeByRounding", "[1.8e308]", false},
        ReadCase{"TooLargeAfterManyDigits", "[" + std::string(400, '9') + "]", false},
        ReadCase{"RoundsToZero", "[1e-400]", true}, ReadCase{"RoundsToZeroNegative", "[-2e-324]", true},
        ReadCase{"RoundsToZeroFarOut", "[1e-99999]", true},
        ReadCase{"RoundsToZeroAfterManyFractionZeros", "[0." + std::string(400, '0') + "1]", true},
        // ...and the edges that still fit.
        ReadCase{"LargestDouble", "[1.7976931348623157e308]", true},
        ReadCase{"SmallestSubnormal", "[4.9406564584124654e-324]", true},
        ReadCase{"ZeroWithSmallExponent", "[0e-400, 0.000e+300, -0.0]", true},
        ReadCase{"ManyLeadingFractionZeros", "[0." + std::string(300, '0') + "1]", true},
        ReadCase{"LongInteger", "[" + std::string(300, '9') + "]", true},
        ReadCase{"ShortPlainNumbers", "[17240.0, -0.000001, 0.137634, 64]", true},
        ReadCase{"SixtyFourDigits", "[" + std::string(64, '9') + ", -" + std::string(62, '9') + ".5]", true},
        ReadCase{"ShortWithTooLargeExponent", "[9e999]", false},
        ReadCase{"ExponentWithLeadingZeros", "[1e-00000000000000000000000005]", true},
        // Malformed numbers fail where the parser stops.
        ReadCase{"MissingFraction", "[1.e5]", false}, ReadCase{"MissingExponent", "[1e]", false},
        ReadCase{"LeadingZeros", "[01]", false}, ReadCase{"LoneMinus", "[-]", false}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// --- Same documents as a plain parse ----------------------------------------------------------------

// The document written out again: equal texts mean equal documents, duplicate names included.
std::string written(const rapidjson::Document& document) {
    // Members are written in the order they are stored, so a changed order makes the texts differ
    // as well.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

TEST(DocumentParserTest, GivesTheSameDocumentAsTheDefaultParse) {
    // The second text steps over the integer limits: 4294967295 is the last value that fits 32
    // unsigned bits and 18446744073709551615 the last that fits 64, so the number after it has to
    // become a double in both parsers.
    const char* const texts[] = {
        ("{\"background_color\":{\"r\":30,\"g\":300,\"b\":255.0},\"viewport\":{\"x\":-1.5e2,\"y\":0,"
         "\"width\":960,\"height\":640},\"viewport\":3}"),
        "[1, -1, 4294967295, 4294967296, -2147483649, 18446744073709551615, 18446744073709551616, 1e308]",
        "[0.1, 2.5e-3, 1E+2, 123456789012345678901234567890, 3.14159265358979323846264338327950288]",
        "{\"text\":\"caf\\u00e9 \\ud83d\\ude00 \\\"quoted\\\" \\\\ \\/\", \"nul\":\"a\\u0000b\"}",
        "[[], {}, [[[]]], null, true, false, \"\"]",
        "[2.2250738585072011e-308, 4.9406564584124654e-324, 1.7976931348623157e308]",
    };
    for (const char* text : texts) {
        rapidjson::Document expected;
        expected.Parse(text);
        // Guards the comparison: a text that the default parser rejects would give no document
        // worth comparing with.
        ASSERT_FALSE(expected.HasParseError()) << text;
        rapidjson::Document document;
        ASSERT_TRUE(parseDocument(text, document)) << text;
        EXPECT_EQ(written(document), written(expected));
    }
}

TEST(DocumentParserTest, NumbersTooSmallForADoubleReadAsZeroLikeTheDefaultParse) {
    // The smallest subnormal double is about 4.94e-324, so anything under half of it, about
    // 2.47e-324, rounds to zero; 2.4e-324 sits just below that edge.
    const char* const texts[] = {"[1e-400]", "[-2e-324]", "[2.4e-324]", "[1e-99999]", "{\"x\": 1e-330}"};
    for (const char* text : texts) {
        rapidjson::Document expected;
        expected.Parse(text);
        rapidjson::Document document;
        ASSERT_TRUE(parseDocument(text, document)) << text;
        const rapidjson::Value& number = document.IsArray() ? document[0] : document["x"];
        // Compares equal for 0.0 and -0.0 alike; the comparison of the written texts below is what
        // notices a lost sign.
        EXPECT_EQ(number.GetDouble(), 0.0) << text;
        EXPECT_EQ(written(document), written(expected)) << text;
    }
}

TEST(DocumentParserTest, FailureSaysWhereAndWhy) {
    struct FailureCase {
        const char* text;
        // Counted in bytes from 0. In {"x": 1e309} the number begins at byte 6, so a number out of
        // range is reported at its first digit and not where reading stopped.
        std::size_t offset;
        // A fragment that the message must contain, which leaves the rest of the wording free to
        // change.
        const char* words;
    };
    const FailureCase cases[] = {
        {"{\"x\": 1e309}", 6, "out of range"},
        {"{\"x\": 1, }", 9, "name"},
        {"[1.5e-2147483647]", 1, "out of range"},
        {"7", 0, "neither an object nor an array"},
        {"{} x", 3, "root"},
    };
    for (const FailureCase& failureCase : cases) {
        rapidjson::Document document;
        velnorzui::ParseFailure failure;
        EXPECT_FALSE(parseDocument(failureCase.text, document, &failure)) << failureCase.text;
        EXPECT_EQ(failure.offset, failureCase.offset) << failureCase.text;
        EXPECT_NE(failure.message.find(failureCase.words), std::string::npos) << failure.message;
    }
}

// A repeated name is not an error: both members stay in the document, and FindMember searches from
// the front, so the earlier value wins.
TEST(DocumentParserTest, FirstMemberOfANameIsTheOneFound) {
    rapidjson::Document document;
    ASSERT_TRUE(parseDocument("{\"viewport\":1,\"viewport\":2}", document));
    EXPECT_EQ(document.FindMember("viewport")->value.GetInt(), 1);
}

TEST(DocumentParserTest, ReplacesWhatTheDocumentHeldBefore) {
    rapidjson::Document document;
    ASSERT_TRUE(parseDocument("{\"a\":1}", document));
    // The same document is used again on purpose: the failed parse must not leave the member "a"
    // from the successful one behind.
    EXPECT_FALSE(parseDocument("{", document));
    EXPECT_TRUE(document.IsNull());
}

// --- Deep nesting -----------------------------------------------------------------------------------

TEST(DocumentParserTest, DeepNestingNeitherOverflowsTheStackNorParsesWhenUnclosed) {
    // A parser that calls itself for each bracket would need a million nested calls here and crash
    // before it could report the missing ends.
    const std::string unclosed(1000000, '[');
    rapidjson::Document document;
    EXPECT_FALSE(parseDocument(unclosed.c_str(), document));

    // Valid this time, so the parser has to go 200000 levels down and come back up, in the
    // document that the failed parse has just used.
    const std::string closed = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(parseDocument(closed.c_str(), document));
    EXPECT_TRUE(document.IsArray());

    // Puts the deep array under a member, so that nesting reached through an object is covered as
    // well as nesting from the root.
    const std::string objects = "{\"widgets\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_TRUE(parseDocument(objects.c_str(), document));
}

}  // namespace
