/*
 * Checks that links between a site's documents are relative to the linking document by default and
 * absolute once a base URL is given, and that site paths split and join on slashes.
 */
#include "publish/SiteLinks.h"

#include <gtest/gtest.h>

using namespace velnorzui::publish;

namespace {

// Both from and target are paths from the site's root.
struct LinkCase {
    const char* from;
    const char* target;
    const char* relative;
};

TEST(SiteLinks, RelativeLinksLeadFromTheDocumentToTheTarget) {
    const LinkCase cases[] = {
        {"index.json", "blank.png", "blank.png"},
        {"index.json", "holidays/index.json", "holidays/index.json"},
        {"holidays/index.json", "holidays/thumbnails/sea.jpg", "thumbnails/sea.jpg"},
        {"holidays/screens/sea.json", "holidays/thumbnails/sea.jpg", "../thumbnails/sea.jpg"},
        {"holidays/screens/sea.json", "blank.png", "../../blank.png"},
        {"holidays/screens/sea.json", "holidays/index.json", "../index.json"},
        {"a/b/screens/x.json", "a/c/index.json", "../../c/index.json"},
        {"screens/x.json", "screens/y.json", "y.json"},
        // A folder named like the document's own folder further down is not the same folder.
        {"a/index.json", "b/a/index.json", "../b/a/index.json"},
    };
    // With no base URL, the folders both paths start with drop out and each folder left in from
    // costs one step up: a/b/screens/x.json to a/c/index.json shares a, climbs out of screens and
    // b, and gives ../../c/index.json.
    const SiteLinks links;
    for (const LinkCase& test : cases) {
        EXPECT_EQ(links.link(test.from, test.target), test.relative) << test.from << " -> " << test.target;
    }
}

TEST(SiteLinks, WithABaseUrlEveryLinkIsAbsolute) {
    // Both trailing slashes must go, so that joining a path leaves exactly one.
    const SiteLinks links("http://127.0.0.1:8080/site//");
    EXPECT_EQ(links.baseUrl(), "http://127.0.0.1:8080/site");
    EXPECT_EQ(links.link("holidays/screens/sea.json", "blank.png"), "http://127.0.0.1:8080/site/blank.png");
    EXPECT_EQ(links.link("index.json", "holidays/index.json"),
              "http://127.0.0.1:8080/site/holidays/index.json");
}

TEST(SitePaths, JoinAndSplit) {
    EXPECT_EQ(parentOf("a/b/index.json"), "a/b");
    EXPECT_EQ(parentOf("index.json"), "");
    EXPECT_EQ(joinSitePath("", "index.json"), "index.json");
    EXPECT_EQ(joinSitePath("a/b", "index.json"), "a/b/index.json");
}

}  // namespace
