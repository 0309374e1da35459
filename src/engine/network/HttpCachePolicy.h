#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::network {

// The response headers that decide whether and for how long a response may be kept and reused,
// as received (values unparsed, the last of repeated headers kept, `Cache-Control` joined).
struct CacheHeaders {
    std::string etag;
    std::string lastModified;
    std::string cacheControl;
    std::string expires;
    std::string date;
    std::string age;
    std::string vary;

    // Takes one raw header line ("Name: value\r\n"); a status line starts a new response (after a
    // redirect or an interim answer), so it clears what was read before.
    void addLine(std::string_view line);
};

// The directives of a `Cache-Control` header that a private cache acts on.
struct CacheControl {
    std::optional<std::int64_t> maxAge;
    bool noStore = false;
    bool noCache = false;
    bool mustRevalidate = false;

    static CacheControl parse(std::string_view header);
};

// Seconds since the epoch of an HTTP date (any of the three formats HTTP allows); empty when the
// text is not a date.
std::optional<std::int64_t> parseHttpDate(const std::string& text);

// What a private cache may do with a response, worked out from its headers and the clock at the
// times it was asked for and received. All times are seconds since the epoch.
class HttpCachePolicy {
  public:
    // Freshness given by Last-Modified alone is a tenth of the document's age, at most a day, as
    // browsers do.
    static constexpr double kHeuristicFraction = 0.1;
    static constexpr std::int64_t kMaxHeuristicSeconds = 24 * 60 * 60;

    HttpCachePolicy(const CacheHeaders& headers, std::int64_t requestTime, std::int64_t responseTime);

    // Only complete 200 answers that allow it are kept: no `no-store`, no `Vary` other than on the
    // encoding (the cache keeps one answer per URL).
    static bool isStorable(long responseCode, const CacheHeaders& headers);

    // True while the response may be reused at `now` without asking the server.
    bool isFresh(std::int64_t now) const;
    // A stale response may not be shown when the server cannot be reached.
    bool mayServeStale() const { return !_control.mustRevalidate; }
    std::int64_t freshnessLifetime() const { return _freshnessLifetime; }
    std::int64_t currentAge(std::int64_t now) const;

  private:
    CacheControl _control;
    std::int64_t _freshnessLifetime = 0;
    std::int64_t _initialAge = 0;
    std::int64_t _responseTime = 0;
};

}  // namespace engine::network
