#include "app/TerminalText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using velnorzui::forTerminal;
using velnorzui::withoutCredentials;

TEST(TerminalTextTest, ControlCharactersAndBrokenBytesAreEscapedAndEveryScriptStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/path.json", "plain/path.json"},
        {"line\nforged", "line\\x0Aforged"},
        {"back\rover", "back\\x0Dover"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"del\x7f", "del\\x7F"},
        {"c1\xc2\x9b"
         "2J",
         "c1\\u009B2J"},
        {"c1\xc2\x80 and \xc2\x9f", "c1\\u0080 and \\u009F"},
        {"lone\x9b"
         "byte",
         "lone\\x9Bbyte"},
        {"broken\xc3", "broken\\xC3"},
        {"overlong\xc0\xaf", "overlong\\xC0\\xAF"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
        {"Caf\xc3\xa9 \xce\xa9 \xd0\x96 \xd8\xb9 \xe6\xbc\xa2 \xf0\x9f\x98\x80",
         "Caf\xc3\xa9 \xce\xa9 \xd0\x96 \xd8\xb9 \xe6\xbc\xa2 \xf0\x9f\x98\x80"},
        {"nbsp\xc2\xa0stays", "nbsp\xc2\xa0stays"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(forTerminal(text), shown) << text;
    }
}

TEST(TerminalTextTest, AUrlIsShownWithoutItsUserNameAndPassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@example.org/x.json", "http://example.org/x.json"},
        {"https://user@example.org:8443/x", "https://example.org:8443/x"},
        {"http://a:b@c:d@example.org/x", "http://example.org/x"},
        {"http://example.org/path@not-a-user", "http://example.org/path@not-a-user"},
        {"http://example.org?q=a@b", "http://example.org?q=a@b"},
        {"http://user:pw@host", "http://host"},
        {"http:///x@y", "http:///x@y"},
        {"data/screen@home.json", "data/screen@home.json"},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(withoutCredentials(url), shown) << url;
    }
}

}  // namespace
