#include "engine/network/UrlReference.h"

#include <gtest/gtest.h>

namespace {

using engine::network::resolveUrlReference;

struct ReferenceCase {
    const char* reference;
    const char* expected;  // nullptr: does not resolve
};

// Links as a published site writes them, read in a document two folders down.
const ReferenceCase kCases[] = {
    {"sibling.json", "http://127.0.0.1:8080/site/holidays/sibling.json"},
    {"screens/beach.json", "http://127.0.0.1:8080/site/holidays/screens/beach.json"},
    {"../index.json", "http://127.0.0.1:8080/site/index.json"},
    {"../../../../above-the-root.png", "http://127.0.0.1:8080/above-the-root.png"},
    {"./thumbnails/a.jpg", "http://127.0.0.1:8080/site/holidays/thumbnails/a.jpg"},
    {"/rooted/x.png", "http://127.0.0.1:8080/rooted/x.png"},
    {"//other.example:81/y.png", "http://other.example:81/y.png"},
    {"https://elsewhere.example/z.json", "https://elsewhere.example/z.json"},
    {"?page=2", "http://127.0.0.1:8080/site/holidays/index.json?page=2"},
    {"tiles/0/1_2.jpg", "http://127.0.0.1:8080/site/holidays/tiles/0/1_2.jpg"},
    {"", nullptr},
};

TEST(UrlReference, LinksResolveAgainstTheDocumentTheyAreWrittenIn) {
    const std::string base = "http://127.0.0.1:8080/site/holidays/index.json";
    for (const ReferenceCase& c : kCases) {
        const std::optional<std::string> resolved = resolveUrlReference(base, c.reference);
        if (c.expected == nullptr) {
            EXPECT_FALSE(resolved.has_value()) << c.reference << " -> " << resolved.value_or("");
        } else {
            EXPECT_EQ(resolved.value_or("(none)"), c.expected) << c.reference;
        }
    }
}

TEST(UrlReference, NothingResolvesAgainstABaseThatIsNoUrl) {
    for (const char* base : {"", "data/screen.json", "not a url at all"}) {
        EXPECT_FALSE(resolveUrlReference(base, "x.png").has_value()) << base;
    }
}

}  // namespace
