/*
 * Checks which addresses the local showcase server may answer for, first through the port read
 * from the address and then through `startIfSilent`, which must refuse without starting anything.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/LocalShowcase.h"

namespace {

using velnorzui::LocalShowcase;

TEST(LocalShowcaseTest, OnlyAnHttpAddressOnThisMachineWithAPortIsServedLocally) {
    struct Case {
        const char* address;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8642", 8642},
        {"http://127.0.0.1:8642/", 8642},
        {"http://localhost:9000", 9000},
        {"http://127.0.0.1", std::nullopt},
        {"http://127.0.0.1:", std::nullopt},
        {"http://127.0.0.1:0", std::nullopt},
        {"http://127.0.0.1:65536", std::nullopt},
        {"http://127.0.0.1:80/feeds", std::nullopt},
        {"http://127.0.0.1:80;rm", std::nullopt},
        {"https://127.0.0.1:8642", std::nullopt},
        {"http://example.org:8642", std::nullopt},
        {"http://127.0.0.1.example.org:8642", std::nullopt},
        {"http://user@127.0.0.1:8642", std::nullopt},
        {"", std::nullopt},
    };
    // Ports 0 and 65536 lie just outside the usable 1 to 65535. The host has to match as a whole,
    // so neither a longer name that begins like it nor a user name before it gets through.
    for (const Case& entry : cases) {
        EXPECT_EQ(LocalShowcase::localPortOf(entry.address), entry.port) << entry.address;
    }
}

TEST(LocalShowcaseTest, NoServerIsStartedForAnAddressElsewhereOrWithoutAProgram) {
    LocalShowcase showcase;
    // A program is named here, so the address is the one ground for refusing.
    EXPECT_FALSE(showcase.startIfSilent("http://192.0.2.1:8642", "/bin/true"));
    EXPECT_FALSE(showcase.startIfSilent("http://127.0.0.1:8642", ""));
    EXPECT_FALSE(showcase.isRunning());
}

}  // namespace
