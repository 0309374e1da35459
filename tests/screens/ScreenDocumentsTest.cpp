#include "screens/ScreenDocuments.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screens/WidgetContext.h"
#include "screens/WidgetRegistry.h"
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

// A tap's document comes back as a value left on its request, with nobody called, and is kept
// once the opening (or any later question about it) takes it up; a waiter that joins the fetch
// meanwhile is told when it comes, as for any fetch.
TEST_F(ScreenDocumentsTest, ATapsAnswerWaitsOnItsRequestUnlessSomebodyWaitsToBeTold) {
    const struct {
        const char* name;
        bool waiterJoins;
    } cases[] = {
        {"nobody else waits", false},
        {"a waiter joins before it comes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        documents().reset();
        arrived.clear();
        server.hold("/a.json");
        const int hitsBefore = server.hits("/a.json");
        const ScreenDocuments::AnswerMark answer = documents().expect(server.url("/a.json"));
        ASSERT_NE(answer, nullptr);
        ASSERT_TRUE(stepFramesUntil([&] { return server.hits("/a.json") > hitsBefore; }));
        if (c.waiterJoins) {
            request("/a.json");
            // Another tap meanwhile waits for the same answer, which the waiter's handler hears.
            EXPECT_EQ(documents().expect(server.url("/a.json")), answer);
        }
        EXPECT_FALSE(answer->load());
        server.release("/a.json");
        ASSERT_TRUE(stepFramesUntil([&answer] { return answer->load(); }));
        // The frame that hands the answer over, and one more.
        stepFrames(2);
        if (c.waiterJoins) {
            EXPECT_EQ(arrived.size(), 1u);
            EXPECT_NE(documents().kept(server.url("/a.json")), nullptr);
        } else {
            EXPECT_EQ(documents().kept(server.url("/a.json")), nullptr) << "left on the request";
            EXPECT_FALSE(documents().isOnItsWay(server.url("/a.json"))) << "taken up when asked";
            EXPECT_NE(documents().kept(server.url("/a.json")), nullptr);
            request("/a.json");
            EXPECT_EQ(arrived.size(), 1u);
        }
        EXPECT_EQ(documents().expect(server.url("/a.json")), nullptr) << "kept: nothing to wait for";
    }
    EXPECT_EQ(server.hits("/a.json"), 2);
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

// A document's text of about `bytes`, a screen of labels.
std::string documentOfAbout(std::size_t bytes) {
    const std::string label = R"({"widget": "label", "text": "some words", "x": 1, "y": 2})";
    std::string text = R"({"widgets": [)" + label;
    while (text.size() < bytes) {
        text += ", " + label;
    }
    return text + "]}";
}

TEST_F(ScreenDocumentsTest, KeptTextsAndModelsStayWithinTheirBytesTheLeastRecentlyUsedGoingFirst) {
    // Each text is a tenth of the bound; with its model it weighs more, so fewer than ten stay.
    const std::string text = documentOfAbout(ScreenDocuments::kMaxKeptBytes / 10);
    constexpr int kDocuments = 12;
    for (int i = 0; i < kDocuments; ++i) {
        const std::string path = "/big-" + std::to_string(i) + ".json";
        server.serve(path, text, "application/json");
        request(path);
        ASSERT_TRUE(stepFramesUntil([this, &path] { return documents().kept(server.url(path)) != nullptr; }));
        EXPECT_LE(documents().keptBytes(), ScreenDocuments::kMaxKeptBytes);
    }
    const FetchedScreenDocument* newest = documents().kept(server.url("/big-11.json"));
    ASSERT_NE(newest, nullptr);
    ASSERT_NE(newest->model, nullptr);
    EXPECT_GT(newest->model->bytes, 0u);
    EXPECT_GT(documents().keptBytes(), documents().keptCount() * text.size()) << "models count too";
    EXPECT_LT(documents().keptCount(), 10u);
    EXPECT_EQ(documents().kept(server.url("/big-0.json")), nullptr);
    EXPECT_EQ(arrived.size(), static_cast<std::size_t>(kDocuments));
}

// Where the widgets of fetched documents were read, as seen by a widget type of the test's own.
struct ReadingThreads {
    std::mutex mutex;
    std::vector<std::thread::id> ids;
};

TEST_F(ScreenDocumentsTest, AFetchedDocumentIsReadIntoItsModelOffTheMainThreadAndTheModelIsKept) {
    auto threads = std::make_shared<ReadingThreads>();
    velnorzui::widgetFactories()["probe"] = [threads](const rapidjson::Value&,
                                                      velnorzui::WidgetContext& context) {
        if (context.readsOnly()) {
            const std::lock_guard<std::mutex> lock(threads->mutex);
            threads->ids.push_back(std::this_thread::get_id());
        }
    };
    server.serve("/probed.json", R"({"widgets": [{"widget": "probe"}, {"widget": "probe"}]})",
                 "application/json");
    request("/probed.json");
    ASSERT_TRUE(stepFramesUntil([this] { return arrived.size() == 1; }));
    velnorzui::widgetFactories().erase("probe");
    {
        const std::lock_guard<std::mutex> lock(threads->mutex);
        ASSERT_EQ(threads->ids.size(), 2u);
        for (const std::thread::id id : threads->ids) {
            EXPECT_NE(id, std::this_thread::get_id());
        }
    }
    const FetchedScreenDocument* kept = documents().kept(server.url("/probed.json"));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->model, nullptr);
    EXPECT_EQ(kept->model->widgets.size(), 2u);
    // A second opening takes the kept model as it is: nothing is read again.
    request("/probed.json");
    EXPECT_EQ(arrived.size(), 2u);
    const std::lock_guard<std::mutex> lock(threads->mutex);
    EXPECT_EQ(threads->ids.size(), 2u);
}

}  // namespace
