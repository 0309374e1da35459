#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace velnorzui::showcase {

// What a client's request asks of one answer, from its headers (empty when absent).
struct AnswerRequest {
    bool head = false;
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    std::string acceptEncoding;
    std::string range;
};

// How the answer to a request for a resource is sent.
struct AnswerPlan {
    int status = 200;  // 200, 206 (a range), 304 (not modified) or 416 (range not satisfiable)
    bool gzip = false;
    std::uint64_t offset = 0;  // of the bytes sent, for 206
    std::uint64_t length = 0;  // bytes of the resource sent (before compression)
};

// What the server knows of a resource it serves.
struct ResourceFacts {
    std::uint64_t size = 0;
    // A strong validator, quoted ("\"abc\""); the compressed form has its own ("\"abc-gzip\"").
    std::string etag;
    std::time_t modified = 0;
    // Documents are sent compressed to clients that accept it; pictures are compressed already.
    bool compressible = false;
};

// Decides between a whole answer, a part of it, "not modified" and "range not satisfiable", as
// HTTP's conditional and range requests ask: If-None-Match before If-Modified-Since, a single
// byte range ("bytes=a-b", "bytes=a-", "bytes=-n") on uncompressed answers only, anything else in
// Range ignored (the whole answer is sent).
AnswerPlan planAnswer(const AnswerRequest& request, const ResourceFacts& facts);

// The validator the plan's answer carries.
std::string etagOf(const AnswerPlan& plan, const ResourceFacts& facts);

// HTTP's date form, "Sun, 06 Nov 1994 08:49:37 GMT", both ways; nothing for text that is not one.
std::string httpDate(std::time_t time);
std::optional<std::time_t> parseHttpDate(const std::string& text);

// True when "gzip" is among the accepted codings with a quality above zero.
bool acceptsGzip(const std::string& acceptEncoding);

}  // namespace velnorzui::showcase
