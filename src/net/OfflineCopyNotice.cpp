/*
 * Builds a one-line notice, leaving out the date when the time cannot be converted or formatted.
 */
#include "net/OfflineCopyNotice.h"

#include <ctime>

#include "net/LoadFailure.h"

namespace velnorzui {

std::string describeOfflineCopy(const std::string& url, std::int64_t receivedAt) {
    const auto time = static_cast<std::time_t>(receivedAt);
    std::tm local{};
    char when[64] = {};
    if (localtime_r(&time, &local) == nullptr ||
        std::strftime(when, sizeof when, "%e %b %Y, %H:%M", &local) == 0) {
        return "Offline copy of " + serverNameOf(url);
    }
    // %e pads a one-digit day with a space, which is skipped here.
    const char* trimmed = when[0] == ' ' ? when + 1 : when;
    return "Offline copy of " + serverNameOf(url) + " from " + trimmed;
}

}  // namespace velnorzui
