#include <gtest/gtest.h>

#include "screens/ScreenAddress.h"

namespace {

TEST(ScreenAddressTest, ShownAddressesHoldNoPasswordAndNoControlCharacters) {
    struct Case {
        const char* address;
        const char* shown;
    };
    const Case cases[] = {
        {"http://me:secret@127.0.0.1:8080/a.json", "http://127.0.0.1:8080/a.json"},
        {"https://me@example.org/a.json#view=1,2,3,4", "https://example.org/a.json#view=1,2,3,4"},
        {"http://example.org/a@b.json", "http://example.org/a@b.json"},
        {"http://example.org/?to=me@there", "http://example.org/?to=me@there"},
        {"http://a:b@c:d@host/", "http://host/"},
        {"data/root_screen.json", "data/root_screen.json"},
        {"data/me@home.json", "data/me@home.json"},
        {"data/line\nbreak.json", "data/line?break.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(velnorzui::shownAddress(c.address), c.shown);
    }
}

}  // namespace
