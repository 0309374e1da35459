/*
 * Loads screen documents written to disk for each test and checks the scene or the model that
 * comes out. A good document gives a Navigate2D with its path, colours and widgets, and an
 * unusable one gives an empty scene rather than null. Jumps are followed by calling their
 * _screenCreator, which loads the next screen from the folder of the first one or returns null and
 * leaves a notice. Below the scenes, readScreenFile shares kept models between calls, so the last
 * test compares pointers and depends on the order of its readings.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenLoader.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"
#include "support/TestImages.h"
#include "widgets/Jump.h"

namespace {

using velnorzui::loadScreenFromFile;
using velnorzui::Navigate2D;

class ScreenLoaderTest : public testsupport::HeadlessDirectorTest {
  protected:
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }
    // Made together with the fixture, before SetUp runs. Being optional, it can be dropped in
    // TearDown once the director is down.
    std::optional<testsupport::ScreenResources> resources{std::in_place};
};

TEST_F(ScreenLoaderTest, FileScreenKeepsItsPathAndIsLocal) {
    resources->writeDataImage("images/dot.png", 2, 2, 0, 0, 255);
    const std::string path = resources->writeDataText(
        "screens/first.json",
        R"({"background_color":{"r":9,"g":8,"b":7},"widgets":[)"
        R"({"widget":"image","x":0,"y":0,"images":[{"target_scale":1,"image_path":"images/dot.png"}]}]})");
    Navigate2D* scene = loadScreenFromFile(path);
    ASSERT_NE(scene, nullptr);
    // The path starts with the data folder, as writeDataText returned it, and the scene keeps it
    // unchanged.
    EXPECT_EQ(scene->screenPath, "data/screens/first.json");
    EXPECT_FALSE(scene->isRemote);
    EXPECT_EQ(scene->backgroundColor.r, 9);
    ASSERT_EQ(scene->registeredWidgets.size(), 1u);
    // Image paths are relative to the data folder, not to the document's own folder.
    EXPECT_EQ(scene->registeredWidgets[0]->getChildrenCount(), 1u);
}

TEST_F(ScreenLoaderTest, UnusableFilesGiveTheEmptyScreen) {
    // Red is 1 here and 0 in the empty screen, so a path that was wrongly let through shows up in
    // the colour check.
    const std::string document = R"({"background_color":{"r":1,"g":2,"b":3}})";
    resources->writeFile("outside.json", document);
    const std::filesystem::path data = std::filesystem::path(resources->root()) / "data";
    std::filesystem::create_symlink(std::filesystem::path(resources->root()) / "outside.json",
                                    data / "escape.json");
    // Sparse: over the 64 MB cap without costing the disk; refused before it is read.
    resources->writeDataText("huge.json", document);
    // One byte over the cap. The added bytes are zeros and a text ends at its first NUL, so
    // without the size check this file would load as a good document with red 1.
    std::filesystem::resize_file(data / "huge.json", std::size_t{64} * 1024 * 1024 + 1);
    // In turn: a missing file, a symlink that leaves the data folder, a file over the cap, a path
    // outside the folder, and one that climbs out of it. The last two name the same existing file.
    const char* const paths[] = {"data/none.json", "data/escape.json", "data/huge.json", "outside.json",
                                 "data/../outside.json"};
    for (const char* path : paths) {
        Navigate2D* scene = loadScreenFromFile(path);
        ASSERT_NE(scene, nullptr);
        // The scene keeps the path it was asked for even when nothing could be loaded from it.
        EXPECT_EQ(scene->screenPath, path);
        EXPECT_EQ(scene->backgroundColor.r, 0) << path;
        EXPECT_TRUE(scene->registeredWidgets.empty());
        EXPECT_TRUE(scene->cursorEnabled);
    }
}

// A document opened from elsewhere on disk: its pictures and screens are in the folder it sits in,
// and a screen it opens from a sub-folder keeps that folder.
TEST_F(ScreenLoaderTest, ADocumentElsewhereReadsItsFolderAndItsScreensKeepIt) {
    namespace fs = std::filesystem;
    const fs::path site = fs::path(resources->root()) / "site";
    const std::vector<std::uint8_t> png = testsupport::encodeImage(testsupport::ImageFileType::PNG, 2, 2,
                                                                   testsupport::solidRgba(2, 2, 0, 0, 255));
    // The picture is always named dot.png without a folder, and it exists only in site. A screen
    // in site/sub can show it only if names are still looked up from site.
    const auto jumpTo = [](const std::string& link) {
        return R"({"widget":"jump","x":0,"y":0,"image_normal":"dot.png",)"
               R"("target_view":{"x":0,"y":0,"width":10,"height":10},"screen_path":")" +
               link + R"("})";
    };
    // Building the string from a range keeps the zero bytes of the PNG; taken as a C string it
    // would be cut at the first one.
    resources->writeFile("site/dot.png", std::string(png.begin(), png.end()));
    resources->writeFile("secret.json", R"({"background_color":{"r":66,"g":6,"b":6}})");
    fs::create_symlink(fs::path(resources->root()) / "secret.json", site / "escape.json");
    // The order matters, since the checks go by index: 0 opens, 1 is the symlink out of the folder
    // and 2 climbs out.
    resources->writeFile("site/index.json", R"({"widgets":[)" + jumpTo("sub/deep.json") + "," +
                                                jumpTo("escape.json") + "," + jumpTo("../secret.json") +
                                                "]}");
    // There is no index.json in site/sub, so this link works only when it is resolved from site.
    resources->writeFile("site/sub/deep.json", R"({"background_color":{"r":5,"g":6,"b":7},"widgets":[)" +
                                                   jumpTo("index.json") + "]}");

    Navigate2D* home = loadScreenFromFile(site.string() + "/index.json");
    EXPECT_EQ(home->screenPath, site.string() + "/index.json");
    ASSERT_EQ(home->registeredWidgets.size(), 3u);
    // Gives null when the widget at that index is not a Jump; the index itself is not checked,
    // hence the size checks before its use.
    const auto jump = [](Navigate2D* scene, std::size_t index) {
        return dynamic_cast<velnorzui::widgets::Jump*>(scene->registeredWidgets[index]);
    };
    ASSERT_NE(jump(home, 0)->normalSprite(), nullptr) << "its picture is read from its folder";

    engine::Scene* opened = jump(home, 0)->_screenCreator();
    auto* deep = dynamic_cast<Navigate2D*>(opened);
    ASSERT_NE(deep, nullptr);
    // The /./ comes right after the folder that links are resolved from. It names the same file as
    // site/sub/deep.json, but that plain path would make site/sub the folder.
    EXPECT_EQ(deep->screenPath, site.string() + "/./sub/deep.json");
    EXPECT_EQ(deep->backgroundColor.r, 5);
    ASSERT_EQ(deep->registeredWidgets.size(), 1u);
    ASSERT_NE(jump(deep, 0)->normalSprite(), nullptr) << "the sub-folder's screen keeps the folder";
    auto* back = dynamic_cast<Navigate2D*>(jump(deep, 0)->_screenCreator());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->screenPath, site.string() + "/index.json");

    // Links out of the folder open nothing and say why.
    for (std::size_t index : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(index);
        // A refused link still gets a creator, so the refusal comes when the jump is followed: the
        // call returns null and sets the notice.
        ASSERT_TRUE(jump(home, index)->_screenCreator);
        EXPECT_EQ(jump(home, index)->_screenCreator(), nullptr);
        EXPECT_NE(velnorzui::LoadingStatus::shared().noticeText().find("outside the data folder"),
                  std::string::npos)
            << velnorzui::LoadingStatus::shared().noticeText();
    }
}

TEST_F(ScreenLoaderTest, TextEndsAtTheFirstNulByte) {
    std::string text = R"({"background_color":{"r":1,"g":2,"b":3}})";
    // The NUL is pushed on its own because one inside a literal would end the string there. Read
    // past it, the text would hold two root objects, which is not a valid document.
    text.push_back('\0');
    text += R"({"trailing":1})";
    const std::string path = resources->writeDataText("nul.json", text);
    Navigate2D* scene = loadScreenFromFile(path);
    EXPECT_EQ(scene->backgroundColor.b, 3);
}

// Back to a screen read before, the file's model is taken again instead of reading the text again;
// a changed file is read afresh, and the kept models stay within their bounds.
TEST_F(ScreenLoaderTest, AFileStillHoldingTheSameTextKeepsItsModel) {
    const std::string path =
        resources->writeDataText("kept.json", R"({"background_color":{"r":1,"g":2,"b":3}})");
    // Holding this pointer keeps the first model alive, so a later model can't land at its address
    // and compare equal by chance.
    const auto first = velnorzui::readScreenFile(path);
    EXPECT_EQ(velnorzui::readScreenFile(path), first);
    EXPECT_EQ(loadScreenFromFile(path)->backgroundColor.r, 1);
    // Only one digit changes, so the file keeps its length, and a check of size alone would miss
    // the new text.
    resources->writeDataText("kept.json", R"({"background_color":{"r":4,"g":2,"b":3}})");
    const auto changed = velnorzui::readScreenFile(path);
    EXPECT_NE(changed, first);
    EXPECT_EQ(loadScreenFromFile(path)->backgroundColor.r, 4);
    // The checker's reading, with its findings, is never one kept for the program.
    EXPECT_NE(velnorzui::readScreenFile(path, velnorzui::ModelDetail::Report), changed);

    // Inclusive, so one file more than the bound is read, enough to push out kept.json, which was
    // used before all of them. The bounds are checked after each reading, not only at the end.
    for (std::size_t index = 0; index <= velnorzui::kMaxKeptFiles; ++index) {
        velnorzui::readScreenFile(resources->writeDataText("many-" + std::to_string(index) + ".json", "{}"));
        EXPECT_LE(velnorzui::keptScreenFiles(), velnorzui::kMaxKeptFiles);
        EXPECT_LE(velnorzui::keptScreenFileBytes(), velnorzui::kMaxKeptFileBytes);
    }
    EXPECT_NE(velnorzui::readScreenFile(path), changed) << "the least recently used went first";
}

}  // namespace
