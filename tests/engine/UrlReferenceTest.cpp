/*
 * Checks link resolution through two routes: a free function that takes the base with each call,
 * and a resolver object built once for a base and then asked for links. The first two tests pin
 * the answers, with fixed URLs for a table of links and with no result for bases that are not
 * URLs. The last test holds no expected strings and only compares the two routes over a grid of
 * bases and links, so it relies on the earlier tests to show that the agreed answer is also the
 * right one.
 */
#include "engine/network/UrlReference.h"

#include <gtest/gtest.h>

namespace {

using engine::network::resolveUrlReference;
using engine::network::UrlReferenceResolver;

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

// The last segment of the base, index.json, gives way to the link, so "../index.json" climbs from
// /site/holidays/ to /site/index.json. Four climbs from two folders stop at the root instead of
// failing. A link that is only a query keeps index.json.
TEST(UrlReference, LinksResolveAgainstTheDocumentTheyAreWrittenIn) {
    const std::string base = "http://127.0.0.1:8080/site/holidays/index.json";
    for (const ReferenceCase& c : kCases) {
        const UrlReferenceResolver resolver(base);
        for (const std::optional<std::string>& resolved :
             {resolveUrlReference(base, c.reference), resolver.resolve(c.reference)}) {
            if (c.expected == nullptr) {
                EXPECT_FALSE(resolved.has_value()) << c.reference << " -> " << resolved.value_or("");
            } else {
                EXPECT_EQ(resolved.value_or("(none)"), c.expected) << c.reference;
            }
        }
    }
}

TEST(UrlReference, NothingResolvesAgainstABaseThatIsNoUrl) {
    for (const char* base : {"", "data/screen.json", "not a url at all"}) {
        EXPECT_FALSE(resolveUrlReference(base, "x.png").has_value()) << base;
    }
}

// A document's resolver takes a short way for plain relative paths; every link, plain or not,
// against every kind of base, must come out as the general way has it.
TEST(UrlReference, ADocumentsResolverResolvesEveryLinkAsTheGeneralWayDoes) {
    // The bases differ in what a shortcut could get wrong: no path at all, a trailing slash, a
    // query and fragment after the path, capitals with a default port and dot segments, an escaped
    // space, no scheme, and an empty host.
    const char* const bases[] = {
        "http://127.0.0.1:8080/site/holidays/index.json",
        "https://example.org",
        "http://example.org/a/b/",
        "http://example.org/a/b/index.json?page=2#top",
        "HTTP://Example.ORG:80/a/./b/../c.json",
        "http://example.org/a%20b/c.json",
        "",
        "data/screen.json",
        "file:///home/a/screen.json",
    };
    // Names such as "x.", "..x" and "a/..b/c" contain dots but are ordinary segments, while
    // "a/b/.." and "a/." must be folded. "C:/x" reads as a link with its own scheme. With nine
    // bases these 24 links make 216 comparisons.
    const char* const references[] = {
        "x.png", "a/b/..", "a/.",     "..",     ".",     "../..",           "a/../../b", "x.",
        "..x",   ".x/y",   "a/..b/c", "./../x", "a//b",  "~user/p-q_r.png", "%41.png",   "a b.png",
        "C:/x",  "a?b",    "a#b",     "/x",     "//h/x", "http://h/x",      "ftp://h/x", "",
    };
    for (const char* base : bases) {
        // One resolver serves the whole row of links, so anything a call left behind in it would
        // spoil a later answer.
        const UrlReferenceResolver resolver(base);
        for (const char* reference : references) {
            // Optionals are compared whole: two empty ones are equal, so a base that cannot be
            // used passes only when both routes give nothing.
            EXPECT_EQ(resolver.resolve(reference), resolveUrlReference(base, reference))
                << "\"" << reference << "\" in " << base;
        }
    }
}

}  // namespace
