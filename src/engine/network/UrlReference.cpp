#include "engine/network/UrlReference.h"

#include <curl/curl.h>

#include <memory>
#include <utility>
#include <vector>

namespace engine::network {

namespace {

bool isPlainPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

// A relative path of unreserved characters: no scheme, authority, query, fragment, escape or empty
// segment, so nothing about it needs parsing or encoding.
bool isPlainRelativePath(const std::string& reference) {
    if (reference.empty() || reference.front() == '/' || reference.find("//") != std::string::npos) {
        return false;
    }
    for (const char c : reference) {
        if (!isPlainPathCharacter(c)) {
            return false;
        }
    }
    return true;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// `path` (starting with a slash) without its "." and ".." segments, by the standard rules: ".."
// drops the segment before it (none above the root), and a path ending in either ends in a slash.
std::string withoutDotSegments(const std::string& path) {
    std::vector<std::pair<std::size_t, std::size_t>> segments;  // start and length in `path`
    bool endsInFolder = false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::size_t length = end - start;
        const bool last = end == path.size();
        if (length == 1 && path[start] == '.') {
            endsInFolder = last;
        } else if (length == 2 && path[start] == '.' && path[start + 1] == '.') {
            if (!segments.empty()) {
                segments.pop_back();
            }
            endsInFolder = last;
        } else {
            segments.emplace_back(start, length);
            endsInFolder = false;
        }
        start = end + 1;
    }
    std::string result;
    result.reserve(path.size());
    for (const auto& [segmentStart, length] : segments) {
        result += '/';
        result.append(path, segmentStart, length);
    }
    if (result.empty() || endsInFolder) {
        result += '/';
    }
    return result;
}

}  // namespace

std::optional<std::string> resolveUrlReference(const std::string& base, const std::string& reference) {
    if (reference.empty()) {
        return std::nullopt;
    }
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) {
        return std::nullopt;
    }
    // Once a handle holds a URL, setting another one resolves it as a reference against the first.
    if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK || resolved == nullptr) {
        return std::nullopt;
    }
    std::string result(resolved);
    curl_free(resolved);
    return result;
}

UrlReferenceResolver::UrlReferenceResolver(std::string base) : _base(std::move(base)) {
    // The base as the general way reads it: "." resolves to its folder, written in full.
    const std::optional<std::string> folderUrl = resolveUrlReference(_base, ".");
    if (!folderUrl || !(startsWith(*folderUrl, "http://") || startsWith(*folderUrl, "https://"))) {
        return;
    }
    const std::size_t authority = folderUrl->find("://") + 3;
    const std::size_t path = folderUrl->find('/', authority);
    if (path == std::string::npos || folderUrl->back() != '/' ||
        folderUrl->find_first_of("?#", path) != std::string::npos) {
        return;
    }
    _origin = folderUrl->substr(0, path);
    _folder = folderUrl->substr(path);
}

std::optional<std::string> UrlReferenceResolver::resolve(const std::string& reference) const {
    if (_origin.empty() || !isPlainRelativePath(reference)) {
        return resolveUrlReference(_base, reference);
    }
    return _origin + withoutDotSegments(_folder + reference);
}

}  // namespace engine::network
