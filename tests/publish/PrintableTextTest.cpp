/*
 * Checks two treatments of untrusted text: escapedForTerminal makes control characters and bad
 * bytes visible, while validUtf8 and utf8Prefix keep text well formed.
 */
#include "publish/PrintableText.h"

#include <gtest/gtest.h>

using namespace velnorzui::publish;

namespace {

TEST(TerminalText, ControlCharactersAreShownEscaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain name.jpg", "plain name.jpg"},
        {"Café 猫.png", "Café 猫.png"},
        {"fake\n[1/1] published x.jpg", "fake\\n[1/1] published x.jpg"},
        {"over\rwrite", "over\\rwrite"},
        {"\x1b]0;title\x07", "\\e]0;title\\x07"},
        {"tab\there", "tab\\there"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\u{9B}2J"},
        {"c1 \xc2\x85 next line", "c1 \\u{85} next line"},
        {"raw \x9b byte", "raw \\x9B byte"},
        {"not utf8 \xff\xfe", "not utf8 \\xFF\\xFE"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(escapedForTerminal(text), expected) << text;
    }
}

TEST(Utf8Text, InvalidBytesAreReplacedAndValidTextKept) {
    // Replacement goes byte by byte: the encoded surrogate is three bytes and gives three marks.
    const std::pair<const char*, const char*> cases[] = {
        {"Café", "Café"},
        {"\xff", "\xEF\xBF\xBD"},
        {"a\xc3", "a\xEF\xBF\xBD"},
        {"over\xc0\xaflong", "over\xEF\xBF\xBD\xEF\xBF\xBDlong"},
        {"surrogate \xed\xa0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xe2\x82\xac ok", "\xe2\x82\xac ok"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(validUtf8(text), expected) << text;
    }
    // The limit counts bytes. "é" takes two, so a limit of 2 would split it and it is dropped.
    EXPECT_EQ(utf8Prefix("aé", 2), "a");
    EXPECT_EQ(utf8Prefix("aé", 3), "aé");
    EXPECT_EQ(utf8Prefix("abc", 10), "abc");
}

}  // namespace
