#include "engine/network/UrlReference.h"

#include <curl/curl.h>

#include <memory>

namespace engine::network {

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

}  // namespace engine::network
