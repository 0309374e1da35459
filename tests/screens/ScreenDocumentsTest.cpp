#include "screens/ScreenDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NetworkScreenTest.h"

namespace {

using velnorzui::FetchedScreenDocument;
using velnorzui::LoadFailure;
using velnorzui::ScreenDocuments;

class ScreenDocumentsTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        runFreshScene(true);
        server.serve("/a.json", R"({"widgets": []})", "application/json");
    }

    static ScreenDocuments& documents() { return ScreenDocuments::shared(); }

    void request(const std::string& path) {
        documents().request(
            server.url(path),
            [this](const FetchedScreenDocument& document) { arrived.push_back(document.url); },
            [this](const LoadFailure&) { ++failures; });
    }

    std::vector<std::string> arrived;
    int failures = 0;
};

TEST_F(ScreenDocumentsTest, APrefetchServesTheTapThatFollowsWithoutASecondFetch) {
    server.hold("/a.json");
    documents().prefetch(server.url("/a.json"));
    documents().prefetch(server.url("/a.json"));
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/a.json") == 1; }));
    request("/a.json");  // joins the prefetch on its way
    server.release("/a.json");
    ASSERT_TRUE(stepFramesUntil([this] { return arrived.size() == 1; }));
    request("/a.json");  // kept: at once
    EXPECT_EQ(arrived.size(), 2u);
    EXPECT_EQ(server.hits("/a.json"), 1);
    // A refresh fetches again whatever is kept.
    documents().request(
        server.url("/a.json"), [this](const FetchedScreenDocument&) { arrived.push_back("again"); }, {},
        ScreenDocuments::Freshness::FetchAgain);
    ASSERT_TRUE(stepFramesUntil([this] { return arrived.size() == 3; }));
    EXPECT_EQ(server.hits("/a.json"), 2);
}

TEST_F(ScreenDocumentsTest, AtMostAFewPrefetchesRunAndNothingIsSaidOfTheirFailures) {
    for (int i = 0; i < 6; ++i) {
        server.hold("/held-" + std::to_string(i) + ".json");
        documents().prefetch(server.url("/held-" + std::to_string(i) + ".json"));
    }
    EXPECT_EQ(documents().prefetchesOnTheirWay(), ScreenDocuments::kMaxPrefetches);
    documents().prefetch(server.url("/missing.json"));
    EXPECT_FALSE(documents().isOnItsWay(server.url("/missing.json")));
}

TEST_F(ScreenDocumentsTest, ATapsFailureIsKeptForTheOpeningThatFollowsIt) {
    documents().expect(server.url("/missing.json"));
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/missing.json") == 1; }));
    ASSERT_TRUE(stepFramesUntil([this] { return !documents().isOnItsWay(server.url("/missing.json")); }));
    request("/missing.json");
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(server.hits("/missing.json"), 1);
    // Only once: the next opening asks the server again.
    request("/missing.json");
    ASSERT_TRUE(stepFramesUntil([this] { return failures == 2; }));
    EXPECT_EQ(server.hits("/missing.json"), 2);
}

TEST_F(ScreenDocumentsTest, KeptDocumentsAreBoundedTheLeastRecentlyUsedGoingFirst) {
    const std::size_t count = ScreenDocuments::kMaxKept + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = "/doc-" + std::to_string(i) + ".json";
        server.serve(path, R"({"widgets": []})", "application/json");
        request(path);
        ASSERT_TRUE(stepFramesUntil([this, &path] { return documents().kept(server.url(path)) != nullptr; }));
        if (i == 0) {
            continue;
        }
        request("/doc-0.json");  // the first stays the most recently used
    }
    EXPECT_NE(documents().kept(server.url("/doc-0.json")), nullptr);
    EXPECT_EQ(documents().kept(server.url("/doc-1.json")), nullptr);
    EXPECT_NE(documents().kept(server.url("/doc-2.json")), nullptr);
}

}  // namespace
