#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "net/OfflineCopyNotice.h"

namespace {

TEST(OfflineCopyNotice, NamesTheServerWithoutCredentialsAndWhenTheCopyWasReceived) {
    const char* previous = std::getenv("TZ");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 21 Dec 2026, 18:40:00 UTC.
    const std::string notice = velnorzui::describeOfflineCopy(
        "http://reader:secret@example.org:8080/feeds/a.json", 1'797'811'200 + 18 * 3600 + 40 * 60);
    if (previous != nullptr) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(notice, "Offline copy of example.org:8080 from 21 Dec 2026, 18:40");
}

}  // namespace
