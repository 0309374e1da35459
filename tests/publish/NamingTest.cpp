/*
 * Checks the rules that turn source file names into output names and captions. Tables pair an
 * input with its expected result for isAcceptableSourceName and urlSafeStem, and UniqueNames is
 * driven through a sequence of claims in which each result depends on the earlier ones.
 */
#include "publish/Naming.h"

#include <gtest/gtest.h>

using namespace velnorzui::publish;

namespace {

struct NameCase {
    const char* name;
    bool acceptable;
};

TEST(SourceNames, OnlyPlainVisibleNamesAreTaken) {
    const NameCase cases[] = {
        {"beach.jpg", true},      {"Sea view (2).JPG", true},
        {"été.png", true},        {"", false},
        {".hidden.jpg", false},   {"..", false},
        {"a..b.jpg", false},      {"back\\slash.jpg", false},
        {"tab\there.jpg", false}, {"new\nline.png", false},
        {"del\x7f.png", false},
    };
    for (const NameCase& test : cases) {
        EXPECT_EQ(isAcceptableSourceName(test.name), test.acceptable) << '"' << test.name << '"';
    }
}

TEST(OutputNames, AreMadeOfUrlSafeCharactersOnly) {
    // A replaced character gives one dash however many bytes it has: the three-byte long dash
    // becomes "-", as does the stray byte \xff. Runs are not merged, so "../../" becomes six
    // dashes.
    const std::pair<const char*, const char*> cases[] = {
        {"Sea view", "Sea-view"},
        {"../../etc/passwd", "------etc-passwd"},
        {"café", "café"},
        {"a%2e%2e", "a-2e-2e"},
        {"Café coffee", "Café-coffee"},
        {"Ωμέγα Кот", "Ωμέγα-Кот"},
        {"猫の写真", "猫の写真"},
        {"قطة", "قطة"},
        {"no\xff-utf8", "no--utf8"},
        {"dash\xe2\x80\x94quote\xe2\x80\x9d", "dash-quote-"},
        {"", "picture"},
        {"under_score-dash", "under_score-dash"},
    };
    for (const auto& [stem, expected] : cases) {
        EXPECT_EQ(urlSafeStem(stem), expected) << stem;
    }
}

TEST(OutputNames, StayUniqueAndAvoidReservedNames) {
    // Reserved names count as taken from the start. Uniqueness is judged after cleaning: "My?cat"
    // turns into "My-cat", which is taken, so it gets -2 and the next claim -3.
    UniqueNames names({"thumbnails", "index"});
    EXPECT_EQ(names.claim("thumbnails"), "thumbnails-2");
    EXPECT_EQ(names.claim("My cat"), "My-cat");
    EXPECT_EQ(names.claim("My?cat"), "My-cat-2");
    EXPECT_EQ(names.claim("My cat"), "My-cat-3");
    EXPECT_EQ(names.claim("index"), "index-2");
}

TEST(OutputNames, AreCutToALengthThatLeavesRoomForSuffixes) {
    // 300 bytes of two-byte letters: cut on a letter's boundary.
    std::string stem;
    for (int letter = 0; letter < 150; ++letter) {
        stem += "é";
    }
    const std::string id = urlSafeStem(stem);
    EXPECT_LE(id.size(), kLongestOutputName);
    // One byte of slack, because an odd limit cannot be filled with two-byte letters.
    EXPECT_GE(id.size(), kLongestOutputName - 1);
    EXPECT_EQ(id.size() % 2, 0u);
    EXPECT_EQ(urlSafeStem(std::string(400, 'a')), std::string(kLongestOutputName, 'a'));
}

TEST(Captions, ComeFromFileNames) {
    EXPECT_EQ(captionFromStem("ceiling-cat_is watching"), "Ceiling cat is watching");
    EXPECT_EQ(captionFromStem("Café coffee"), "Café coffee");
    EXPECT_EQ(captionFromStem("été_à-Paris"), "Été à Paris");
    EXPECT_EQ(captionFromStem("ωραία"), "Ωραία");
    // \xc3 opens a two-byte letter but "(" cannot continue it, so that byte alone is replaced and
    // "(" stays.
    EXPECT_EQ(captionFromStem("bad\xc3(byte"), "Bad\xEF\xBF\xBD(byte");
    EXPECT_EQ(captionFromStem("x"), "X");
    EXPECT_EQ(captionFromStem(""), "");
}

}  // namespace
