/*
 * Reads the feeds' base address from the environment afresh at each call.
 */
#include "app/ShowcaseUrl.h"

#include <cstdlib>

namespace velnorzui {

std::string showcaseBaseUrl() {
    const char* configured = std::getenv("VELNORZUI_SHOWCASE_URL");
    std::string url = configured != nullptr && *configured != '\0' ? configured : kDefaultShowcaseUrl;
    // Callers append paths such as "/r_aww.json", so a slash kept here would be doubled.
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

}  // namespace velnorzui
