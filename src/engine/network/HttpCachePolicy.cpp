/*
 * Turns the raw headers of a response into two decisions: whether it may be stored, and how long
 * it stays fresh. Header lines are gathered as plain text first, and nothing is interpreted until
 * a policy is built or storability is asked. The constructor then fixes the age on arrival and the
 * lifetime, so later questions only need the present time. Text that cannot be read leads to a
 * shorter life or none, never to a longer one.
 */
#include "engine/network/HttpCachePolicy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine::network {

namespace {

// Returns a view into the caller's text, so it is valid only as long as that text. The casts
// matter: `std::isspace` is undefined for negative `char` values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Accepts a whole non-negative number, optionally in double quotes: `60` and `"60"` give 60, while
// an empty text, `-1` and `60s` give nothing.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '"' && text.size() >= 2 && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range && !text.empty() && text.front() != '-') {
        // A lifetime beyond what the clock counts is as good as forever.
        return std::int64_t{1} << 40;
    }
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

void CacheHeaders::addLine(std::string_view line) {
    line = trimmed(line);
    if (line.size() >= 5 && equalsIgnoringCase(line.substr(0, 5), "HTTP/")) {
        *this = CacheHeaders{};
        return;
    }
    // Only the first colon separates, so the colons in a date's time stay in the value. The blank
    // line that ends the headers has none and is ignored.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string value(trimmed(line.substr(colon + 1)));
    if (equalsIgnoringCase(name, "ETag")) {
        etag = value;
    } else if (equalsIgnoringCase(name, "Last-Modified")) {
        lastModified = value;
    } else if (equalsIgnoringCase(name, "Cache-Control")) {
        // Joined with a comma because `CacheControl::parse` splits on commas: `max-age=60`
        // followed by `no-store` keeps both directives.
        cacheControl = cacheControl.empty() ? value : cacheControl + ", " + value;
    } else if (equalsIgnoringCase(name, "Expires")) {
        expires = value;
    } else if (equalsIgnoringCase(name, "Date")) {
        date = value;
    } else if (equalsIgnoringCase(name, "Age")) {
        age = value;
    } else if (equalsIgnoringCase(name, "Vary")) {
        vary = vary.empty() ? value : vary + ", " + value;
    }
}

CacheControl CacheControl::parse(std::string_view header) {
    CacheControl control;
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        const std::string_view directive = trimmed(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        // The name stops at the equals sign, so `no-cache="Set-Cookie"` counts as a plain
        // `no-cache`. Unknown directives are skipped.
        const std::size_t equals = directive.find('=');
        const std::string_view name = trimmed(directive.substr(0, equals));
        if (equalsIgnoringCase(name, "no-store")) {
            control.noStore = true;
        } else if (equalsIgnoringCase(name, "no-cache")) {
            control.noCache = true;
        } else if (equalsIgnoringCase(name, "must-revalidate")) {
            control.mustRevalidate = true;
        } else if (equalsIgnoringCase(name, "max-age")) {
            const std::optional<std::int64_t> seconds =
                equals == std::string_view::npos ? std::nullopt : parseSeconds(directive.substr(equals + 1));
            // An unreadable max-age makes the response stale at once rather than fresh by guess.
            control.maxAge = seconds.value_or(0);
        }
    }
    return control;
}

std::optional<std::int64_t> parseHttpDate(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const time_t parsed = curl_getdate(text.c_str(), nullptr);
    if (parsed == static_cast<time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(parsed);
}

// With Date 1000, asked at 1005, received at 1010 and Age 20, the apparent age is 10 and the
// corrected age 20 + 5 = 25; the larger, 25, is kept.
HttpCachePolicy::HttpCachePolicy(const CacheHeaders& headers, std::int64_t requestTime,
                                 std::int64_t responseTime)
    : _control(CacheControl::parse(headers.cacheControl)), _responseTime(responseTime) {
    const std::optional<std::int64_t> date = parseHttpDate(headers.date);
    const std::int64_t serverDate = date.value_or(responseTime);
    // A server clock ahead of ours would give a negative age, hence the floor of zero.
    const std::int64_t apparentAge = std::max<std::int64_t>(0, responseTime - serverDate);
    const std::int64_t ageValue = parseSeconds(headers.age).value_or(0);
    const std::int64_t correctedAge = ageValue + std::max<std::int64_t>(0, responseTime - requestTime);
    _initialAge = std::max(apparentAge, correctedAge);

    // The order is the precedence: `no-cache` beats `max-age`, which beats Expires, which beats
    // the guess from Last-Modified. With none of them the lifetime stays 0.
    if (_control.noCache) {
        _freshnessLifetime = 0;
    } else if (_control.maxAge) {
        _freshnessLifetime = *_control.maxAge;
    } else if (!headers.expires.empty()) {
        // An Expires that is not a date (often "0" or "-1") means already expired.
        const std::optional<std::int64_t> expires = parseHttpDate(headers.expires);
        // Measured from the server's own date, so a difference between the two clocks cancels out.
        _freshnessLifetime = expires ? std::max<std::int64_t>(0, *expires - serverDate) : 0;
    } else if (const std::optional<std::int64_t> modified = parseHttpDate(headers.lastModified)) {
        const double heuristic =
            static_cast<double>(std::max<std::int64_t>(0, serverDate - *modified)) * kHeuristicFraction;
        // A document unchanged for 20 days would get 2 days, which the cap cuts to one.
        _freshnessLifetime = std::min(static_cast<std::int64_t>(heuristic), kMaxHeuristicSeconds);
    }
}

bool HttpCachePolicy::isStorable(long responseCode, const CacheHeaders& headers) {
    if (responseCode != 200 || CacheControl::parse(headers.cacheControl).noStore) {
        return false;
    }
    std::string_view vary = headers.vary;
    while (!vary.empty()) {
        const std::size_t comma = vary.find(',');
        const std::string_view field = trimmed(vary.substr(0, comma));
        vary = comma == std::string_view::npos ? std::string_view{} : vary.substr(comma + 1);
        // `Vary: *` is refused here too, as it is not `Accept-Encoding`.
        if (!field.empty() && !equalsIgnoringCase(field, "Accept-Encoding")) {
            return false;
        }
    }
    return true;
}

std::int64_t HttpCachePolicy::currentAge(std::int64_t now) const {
    // If the clock was set back before the arrival time, the age stays at its initial value
    // instead of shrinking.
    return _initialAge + std::max<std::int64_t>(0, now - _responseTime);
}

bool HttpCachePolicy::isFresh(std::int64_t now) const {
    // Strictly less, so a lifetime of 0 is never fresh, even at age 0.
    return currentAge(now) < _freshnessLifetime;
}

}  // namespace engine::network
