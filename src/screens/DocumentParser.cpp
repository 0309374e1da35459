#include "screens/DocumentParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "rapidjson/error/en.h"
#include "rapidjson/reader.h"
#include "rapidjson/stream.h"

namespace velnorzui {

namespace {

// [SECTION] Number screening ------------------------------------------------------------------------

// The parser adds the written exponent and the count of fraction digits in an int; keeping their
// sum well inside that range keeps its arithmetic from wrapping around.
constexpr std::int64_t kCountableExponent = 2147483647 - 1000;
// Beyond these decimal exponents of the leading digit a double overflows or rounds to zero, with
// room for the decision near the edges being left to the C library.
constexpr std::int64_t kLargestLeadingExponent = 309;
constexpr std::int64_t kSmallestLeadingExponent = -325;
// More significant digits than a double's correct rounding can ever depend on.
constexpr std::size_t kDecisiveDigits = 800;
// A number this short without an exponent (nearly every number of a document) lies far inside a
// double's range: it needs no closer look.
constexpr std::size_t kPlainlyReadableLength = 64;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the JSON number at `text` in the way the parser reads it, or 0 when what is there
// is malformed (the parser then stops with an error before it computes anything).
std::size_t numberTokenLength(const char* text) {
    const char* p = text;
    if (*p == '-') {
        ++p;
    }
    if (*p == '0') {
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        while (isDigit(*p)) {
            ++p;
        }
    } else {
        return 0;
    }
    if (*p == '.') {
        ++p;
        if (!isDigit(*p)) {
            return 0;
        }
        while (isDigit(*p)) {
            ++p;
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') {
            ++p;
        }
        if (!isDigit(*p)) {
            return 0;
        }
        while (isDigit(*p)) {
            ++p;
        }
    }
    return static_cast<std::size_t>(p - text);
}

// Where the first number outside the strings of `text` that cannot be read begins, or nothing.
// Only the part of the text that the parser would accept matters, and there a quote outside a
// string always opens one.
std::optional<std::size_t> firstUnreadableNumber(const char* text) {
    const char* p = text;
    while (*p != '\0') {
        if (*p == '"') {
            ++p;
            while (*p != '\0' && *p != '"') {
                if (*p == '\\' && p[1] != '\0') {
                    ++p;
                }
                ++p;
            }
            if (*p == '"') {
                ++p;
            }
        } else if (*p == '-' || isDigit(*p)) {
            const std::size_t length = numberTokenLength(p);
            if (length == 0) {
                return std::nullopt;  // the parser fails here anyway
            }
            if (!isReadableNumber(p, length)) {
                return static_cast<std::size_t>(p - text);
            }
            p += length;
        } else {
            ++p;
        }
    }
    return std::nullopt;
}

// [SECTION] Parsing ---------------------------------------------------------------------------------

// Passes the parser's events on to the document, refusing a number that came out infinite (the
// parser's own rounding can overflow at the edge of the double range).
class FiniteNumberFilter {
  public:
    explicit FiniteNumberFilter(rapidjson::Document& document) : _document(document) {}

    bool Null() { return _document.Null(); }
    bool Bool(bool value) { return _document.Bool(value); }
    bool Int(int value) { return _document.Int(value); }
    bool Uint(unsigned value) { return _document.Uint(value); }
    bool Int64(std::int64_t value) { return _document.Int64(value); }
    bool Uint64(std::uint64_t value) { return _document.Uint64(value); }
    bool Double(double value) { return std::isfinite(value) && _document.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return _document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return _document.String(text, length, copy);
    }
    bool StartObject() { return _document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return _document.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType memberCount) { return _document.EndObject(memberCount); }
    bool StartArray() { return _document.StartArray(); }
    bool EndArray(rapidjson::SizeType elementCount) { return _document.EndArray(elementCount); }

  private:
    rapidjson::Document& _document;
};

}  // namespace

bool isReadableNumber(const char* text, std::size_t length) {
    const char* p = text;
    const char* end = text + length;
    if (length <= kPlainlyReadableLength &&
        std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; }) == end) {
        return true;
    }
    if (p < end && *p == '-') {
        ++p;
    }
    // Significant digits of the integer and fraction parts, and where the decimal point falls.
    std::string digits;
    std::int64_t pointPosition = 0;  // digits before the point, counted from the first significant
    std::int64_t fractionDigits = 0;
    bool seenSignificant = false;
    std::int64_t leadingFractionZeros = 0;
    bool inFraction = false;
    bool dropped = false;  // a non-zero digit was left out of `digits`
    for (; p < end && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        if (inFraction) {
            ++fractionDigits;
        }
        if (!seenSignificant && *p == '0') {
            if (inFraction) {
                ++leadingFractionZeros;
            }
            continue;
        }
        seenSignificant = true;
        if (!inFraction) {
            ++pointPosition;
        }
        if (digits.size() < kDecisiveDigits) {
            digits.push_back(*p);
        } else if (*p != '0') {
            dropped = true;
        }
    }
    std::int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        for (; p < end; ++p) {
            if (exponent < kCountableExponent) {
                exponent = exponent * 10 + (*p - '0');
            }
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    // The second test keeps the parser's running check of a positive exponent from wrapping.
    if (std::llabs(exponent) + fractionDigits >= kCountableExponent ||
        fractionDigits >= kCountableExponent / 10) {
        return false;
    }
    if (!seenSignificant) {
        return true;  // zero, however it is written
    }
    // The value is d.ddd... x 10^leading.
    const std::int64_t leading =
        (pointPosition > 0 ? pointPosition - 1 : -(leadingFractionZeros + 1)) + exponent;
    if (leading > kLargestLeadingExponent) {
        return false;
    }
    if (leading < kSmallestLeadingExponent) {
        return true;  // rounds to zero, as the parser reads it
    }
    if (dropped) {
        digits.push_back('1');  // keeps the rounding direction of the digits left out
    }
    // Written as an integer with an exponent, so no locale's decimal point is involved.
    const std::int64_t scaledExponent = leading - static_cast<std::int64_t>(digits.size()) + 1;
    const std::string normalised = digits + "e" + std::to_string(scaledExponent);
    return std::isfinite(std::strtod(normalised.c_str(), nullptr));
}

bool parseDocument(const char* text, rapidjson::Document& document, ParseFailure* failure) {
    rapidjson::Document fresh;
    ParseFailure reason{0, "no text"};
    if (text != nullptr) {
        if (const std::optional<std::size_t> number = firstUnreadableNumber(text)) {
            reason = {*number, "number out of range for a double"};
        } else {
            rapidjson::ParseResult result;
            auto generator = [text, &result](rapidjson::Document& target) {
                FiniteNumberFilter filter(target);
                rapidjson::Reader reader;
                rapidjson::StringStream stream(text);
                result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, filter);
                return !result.IsError();
            };
            fresh.Populate(generator);
            if (result.IsError()) {
                reason = {result.Offset(), result.Code() == rapidjson::kParseErrorTermination
                                               ? "number out of range for a double"
                                               : rapidjson::GetParseError_En(result.Code())};
            } else if (!fresh.IsObject() && !fresh.IsArray()) {
                reason = {0, "the root is neither an object nor an array"};
                fresh.SetNull();
            }
        }
    }
    document.Swap(fresh);
    if (document.IsNull() && failure != nullptr) {
        *failure = std::move(reason);
    }
    return !document.IsNull();
}

}  // namespace velnorzui
