/*
 * Turns the caching, encoding and range headers of a request into a plan for the answer, without
 * touching the resource's bytes. The plan settles compression first, because the validator depends
 * on it, then compares validators or dates, and looks at the range last. A date or range that does
 * not parse is ignored, which leaves the whole answer in place. No state is kept between calls.
 */
#include "showcase/HttpCaching.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace velnorzui::showcase {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lowerCase(std::string text) {
    for (char& character : text) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

// True when the comma-separated list of validators holds `etag` (weak forms compare too) or "*".
bool listHolds(const std::string& list, const std::string& etag) {
    std::size_t start = 0;
    // The loop ends because the last entry sets the end to the list's size, and the start then
    // moves one past it.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string entry = trimmed(list.substr(start, end - start));
        if (entry.rfind("W/", 0) == 0) {
            entry.erase(0, 2);
        }
        if (entry == "*" || entry == etag) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool readNumber(const std::string& text, std::uint64_t& value) {
    // Nineteen digits are at most 9,999,999,999,999,999,999, which fits in 64 unsigned bits, so
    // the sum below cannot wrap; twenty digits could.
    if (text.empty() || text.size() > 19) {
        return false;
    }
    value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return true;
}

// The single range of a Range header, clipped to the resource; nothing when the header is not a
// single byte range (the whole answer is then sent). `satisfiable` false for a range past the end.
std::optional<AnswerPlan> singleRange(const std::string& header, std::uint64_t size, bool& satisfiable) {
    // An empty result has two meanings, and this flag tells them apart: true means the header is
    // to be ignored, false means the caller answers 416.
    satisfiable = true;
    const std::string value = trimmed(header);
    if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string::npos) {
        return std::nullopt;
    }
    const std::string byteRange = trimmed(value.substr(6));
    const std::size_t dash = byteRange.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const std::string first = trimmed(byteRange.substr(0, dash));
    const std::string last = trimmed(byteRange.substr(dash + 1));
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    AnswerPlan plan;
    plan.status = 206;
    if (first.empty()) {
        std::uint64_t suffix = 0;
        if (!readNumber(last, suffix)) {
            return std::nullopt;
        }
        if (suffix == 0 || size == 0) {
            satisfiable = false;
            return std::nullopt;
        }
        // A suffix counts back from the end: "bytes=-500" on 2000 bytes gives 1500 to 1999. A
        // suffix as long as the resource or longer takes all of it, and the test keeps the
        // unsigned subtraction from wrapping.
        start = suffix >= size ? 0 : size - suffix;
        end = size - 1;
    } else {
        if (!readNumber(first, start) || (!last.empty() && !readNumber(last, end))) {
            return std::nullopt;
        }
        // With 2000 bytes, "bytes=1500-" ends at 1999. The check for an empty resource keeps size
        // - 1 from wrapping to a huge number.
        if (last.empty() || end >= size) {
            end = size == 0 ? 0 : size - 1;
        }
        if (!last.empty() && end < start) {
            return std::nullopt;
        }
        if (start >= size) {
            satisfiable = false;
            return std::nullopt;
        }
    }
    plan.offset = start;
    // Both ends are inclusive, so "bytes=0-99" is 100 bytes.
    plan.length = end - start + 1;
    return plan;
}

}  // namespace

bool acceptsGzip(const std::string& acceptEncoding) {
    std::size_t start = 0;
    const std::string list = lowerCase(acceptEncoding);
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string entry = list.substr(start, end - start);
        const std::size_t semicolon = entry.find(';');
        const std::string coding = trimmed(entry.substr(0, semicolon));
        if (coding == "gzip" || coding == "x-gzip") {
            // The first entry that names gzip decides. Without a parameter, or with one that is
            // not a quality, it counts as accepted; "gzip;q=0.5" is accepted and "gzip;q=0"
            // refused.
            if (semicolon == std::string::npos) {
                return true;
            }
            const std::string parameter = trimmed(entry.substr(semicolon + 1));
            if (parameter.rfind("q=", 0) != 0) {
                return true;
            }
            return std::strtod(parameter.c_str() + 2, nullptr) > 0.0;
        }
        start = end + 1;
    }
    return false;
}

AnswerPlan planAnswer(const AnswerRequest& request, const ResourceFacts& facts) {
    AnswerPlan plan;
    plan.length = facts.size;
    plan.gzip = facts.compressible && acceptsGzip(request.acceptEncoding);
    // This must follow the choice of compression: the plain and compressed forms have different
    // validators, and a client holding one must not be told that the other is unchanged.
    const std::string etag = etagOf(plan, facts);
    // Once If-None-Match is present, the date is not consulted, even when no validator matches.
    if (!request.ifNoneMatch.empty()) {
        if (listHolds(request.ifNoneMatch, etag)) {
            plan.status = 304;
            return plan;
        }
    } else if (!request.ifModifiedSince.empty()) {
        const std::optional<std::time_t> since = parseHttpDate(request.ifModifiedSince);
        if (since && facts.modified <= *since) {
            plan.status = 304;
            return plan;
        }
    }
    // Offsets count uncompressed bytes, so a compressed answer skips the range. This also lets the
    // partial plan be returned as it is, since its gzip flag is false by default.
    if (!request.range.empty() && !plan.gzip) {
        bool satisfiable = true;
        if (std::optional<AnswerPlan> part = singleRange(request.range, facts.size, satisfiable)) {
            return *part;
        }
        if (!satisfiable) {
            plan.status = 416;
            plan.length = 0;
        }
    }
    return plan;
}

std::string etagOf(const AnswerPlan& plan, const ResourceFacts& facts) {
    // Text shorter than two characters cannot hold a pair of quotes, so there is no closing quote
    // to move behind the suffix.
    if (!plan.gzip || facts.etag.size() < 2) {
        return facts.etag;
    }
    return facts.etag.substr(0, facts.etag.size() - 1) + "-gzip\"";
}

std::string httpDate(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    // The formatted date takes 29 characters and a terminator when day and month names have three
    // letters.
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    // strptime stops at the first character it did not use, so anything left after "GMT" rejects
    // the text.
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    // The fields are in UTC; mktime would read them as local time and shift the result.
    return timegm(&parts);
}

}  // namespace velnorzui::showcase
