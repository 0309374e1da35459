// Screen files read ahead of need on a worker: the model kept by file, a changed or vanished file
// read again, readings of one file joined, and the same model as the main thread's own reading.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/DecodePool.h"
#include "screens/DataFolder.h"
#include "screens/ScreenFilesAhead.h"
#include "screens/ScreenLoader.h"
#include "screens/ScreenModel.h"
#include "screens/WidgetRegistry.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"

namespace {

using velnorzui::DataFileStatus;
using velnorzui::ScreenFilesAhead;
using velnorzui::ScreenModel;

// Only blue varies, so a test can tell by it which version of a file a kept model was read from.
std::string screenOfColour(int blue) {
    return R"({"background_color": {"r": 1, "g": 2, "b": )" + std::to_string(blue) + "}}";
}

class ScreenFilesAheadTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        resources.emplace();
    }
    void TearDown() override {
        // The director is taken down first, so the files are still there while it ends; the
        // resources go last.
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }
    // Every reading asked for so far has ended and been handed to the main thread.
    void finishReadings() {
        engine::DecodePool::getInstance()->waitUntilDecoded();
        // Waiting on the pool ends the work of the workers, and the frame is where their results
        // are handed over. Both are needed, in this order, before kept() or a callback can be
        // checked.
        stepFrames(1);
    }
    static ScreenFilesAhead& files() { return ScreenFilesAhead::shared(); }
    int blueOfKept(const std::string& path) const {
        const std::shared_ptr<const ScreenModel> model = files().kept(path);
        // -1 stands both for no model and for a model without a background. No colour written in
        // these tests is negative, so a missing model can't pass for a match.
        return model != nullptr && model->background ? model->background->b : -1;
    }

    std::optional<testsupport::ScreenResources> resources;
};

TEST_F(ScreenFilesAheadTest, AReadingAheadKeepsTheModelAndAChangedFileIsReadAgain) {
    const std::string path = resources->writeDataText("a.json", screenOfColour(7));
    files().readAhead(path);
    EXPECT_TRUE(files().isOnItsWay(path));
    EXPECT_EQ(files().kept(path), nullptr) << "read on a worker, not before readAhead returns";
    finishReadings();
    EXPECT_FALSE(files().isOnItsWay(path));
    EXPECT_EQ(blueOfKept(path), 7);

    // The main thread's own reading of the same text finds the model kept.
    const std::shared_ptr<const ScreenModel> kept = files().kept(path);
    // This compares pointers: the very model the worker made must come back, not a second one with
    // equal contents.
    EXPECT_EQ(velnorzui::readScreenFile(path), kept);

    resources->writeDataText("a.json", screenOfColour(9));
    // The path already has a kept model, so this has to notice that the text changed. If the old
    // model were left in place, the blue below would still be 7.
    files().readAhead(path);
    finishReadings();
    EXPECT_EQ(blueOfKept(path), 9);
}

TEST_F(ScreenFilesAheadTest, AFileThatCannotBeReadFailsAndItsKeptModelIsForgotten) {
    const std::string path = resources->writeDataText("b.json", screenOfColour(3));
    files().readAhead(path);
    finishReadings();
    ASSERT_NE(files().kept(path), nullptr);
    // The path returned by writeDataText starts at the root, not at the data folder, so it is
    // joined to the root alone.
    std::filesystem::remove(std::filesystem::path(resources->root()) / path);

    files().readAhead(path);
    // Both callbacks write to these locals by reference, and they run inside finishReadings, so
    // the locals have to outlive that call.
    std::optional<DataFileStatus> failure;
    bool arrived = false;
    files().request(
        path, [&arrived](const std::shared_ptr<const ScreenModel>& /*model*/) { arrived = true; },
        [&failure](DataFileStatus status) { failure = status; });
    EXPECT_FALSE(failure.has_value()) << "the request joins the reading on its way";
    finishReadings();
    EXPECT_FALSE(arrived);
    // An empty optional equals no status, so this also fails if the failure callback never ran.
    EXPECT_EQ(failure, DataFileStatus::Missing);
    EXPECT_EQ(files().kept(path), nullptr);
}

TEST_F(ScreenFilesAheadTest, RequestsJoinOneReadingAndAKeptModelComesAtOnce) {
    const std::string path = resources->writeDataText("c.json", screenOfColour(5));
    std::vector<std::shared_ptr<const ScreenModel>> arrivals;
    // Each call adds an entry, so the size of arrivals counts the callbacks and shows a request
    // that was answered twice or not at all.
    const auto keep = [&arrivals](const std::shared_ptr<const ScreenModel>& model) {
        arrivals.push_back(model);
    };
    files().request(path, keep, {});
    files().request(path, keep, {});
    // Two requests for one path make a single reading, yet each keeps its own callback, hence two
    // arrivals after one reading.
    EXPECT_EQ(files().readsOnTheirWay(), 1u);
    EXPECT_TRUE(arrivals.empty());
    finishReadings();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0], arrivals[1]);
    // No finishReadings follows: the callback has to run inside this call, on the model already
    // kept.
    files().request(path, keep, {});
    ASSERT_EQ(arrivals.size(), 3u) << "kept: handed over before request returns";
    EXPECT_EQ(arrivals[2], arrivals[0]);
}

TEST_F(ScreenFilesAheadTest, ReadingsAheadAreFewAtOnceWhileATapsAlwaysRuns) {
    std::vector<std::string> paths;
    // The bound is inclusive, so one path more than the limit is asked for. With a limit of 2,
    // indexes 0, 1 and 2 would make three files, and the last would find no room.
    for (std::size_t index = 0; index <= ScreenFilesAhead::kMaxReadsAhead; ++index) {
        paths.push_back(
            resources->writeDataText("many" + std::to_string(index) + ".json", screenOfColour(1)));
        files().readAhead(paths.back());
    }
    EXPECT_EQ(files().readsOnTheirWay(), ScreenFilesAhead::kMaxReadsAhead);
    EXPECT_FALSE(files().isOnItsWay(paths.back()));
    // expect is not held to the limit of readAhead: it starts the last file while the other
    // readings still fill every place.
    files().expect(paths.back());
    EXPECT_TRUE(files().isOnItsWay(paths.back()));
    finishReadings();
    EXPECT_EQ(files().readsOnTheirWay(), 0u);
    // The last path is in this list too, and its model is there only because expect had it read.
    for (const std::string& path : paths) {
        EXPECT_NE(files().kept(path), nullptr) << path;
    }
}

// The worker's reading judges the links of a document as the main thread's does.
TEST_F(ScreenFilesAheadTest, AWorkersReadingLinksTheScreensTheMainThreadsReadingLinks) {
    // This file exists beside the data folder, so the symlink and the climbing path both lead to
    // something real. They are refused for where they lead, not because nothing is there.
    resources->writeFile("outside.json", "{}");
    resources->writeDataText("inside.json", "{}");
    const std::filesystem::path data = std::filesystem::path(resources->root()) / "data";
    std::filesystem::create_symlink(std::filesystem::path(resources->root()) / "outside.json",
                                    data / "escape.json");
    // Three of the five stay: the file that exists, the one that doesn't, and the remote one. A
    // missing file still makes a link, because reading a document judges where a link leads and
    // not whether it can be opened.
    const char* const links[] = {"inside.json", "not-there.json", "escape.json", "../outside.json",
                                 "http://127.0.0.1:1/feed.json"};
    std::string widgets;
    for (const char* link : links) {
        // The comma goes before each widget but the first, as the right side is worked out while
        // widgets still holds only the earlier ones.
        widgets += std::string(widgets.empty() ? "" : ",") +
                   R"({"widget": "jump", "image_normal": "x.png", "x": 0, "y": 0,)"
                   R"( "target_view": {"x": 0, "y": 0, "width": 10, "height": 10}, "screen_path": ")" +
                   link + "\"}";
    }
    const std::string text = R"({"widgets": [)" + widgets + "]}";
    // No file of this name is written: the text is passed in directly, and the source only says
    // where it would sit, which is what relative links are judged from.
    const velnorzui::ScreenSource source{false, "data/links.json"};
    const auto onMain = velnorzui::readScreenModel(text.c_str(), source, velnorzui::widgetFactories());
    const auto onWorker =
        velnorzui::readScreenModelOnWorker(text.c_str(), source, velnorzui::widgetFactories());
    // The counts have to match before the loop, which indexes both lists by the size of one. The
    // links must also come in the same order.
    ASSERT_EQ(onWorker->links.size(), onMain->links.size());
    EXPECT_EQ(onMain->links.size(), 3u) << "the link out of the folder and the climbing one are refused";
    for (std::size_t index = 0; index < onMain->links.size(); ++index) {
        EXPECT_EQ(onWorker->links[index].location, onMain->links[index].location);
        EXPECT_EQ(onWorker->links[index].remote, onMain->links[index].remote);
    }
}

}  // namespace
