#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"
#include "screens/ScreenLoader.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"

namespace {

using velnorzui::loadScreenFromFile;
using velnorzui::Navigate2D;

class ScreenLoaderTest : public testsupport::HeadlessDirectorTest {
  protected:
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }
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
    EXPECT_EQ(scene->screenPath, "data/screens/first.json");
    EXPECT_FALSE(scene->isRemote);
    EXPECT_EQ(scene->backgroundColor.r, 9);
    ASSERT_EQ(scene->registeredWidgets.size(), 1u);
    // Image paths are relative to the data folder, not to the document's own folder.
    EXPECT_EQ(scene->registeredWidgets[0]->getChildrenCount(), 1u);
}

TEST_F(ScreenLoaderTest, UnusableFilesGiveTheEmptyScreen) {
    const std::string document = R"({"background_color":{"r":1,"g":2,"b":3}})";
    resources->writeFile("outside.json", document);
    const std::filesystem::path data = std::filesystem::path(resources->root()) / "data";
    std::filesystem::create_symlink(std::filesystem::path(resources->root()) / "outside.json",
                                    data / "escape.json");
    // Sparse: over the 64 MB cap without costing the disk; refused before it is read.
    resources->writeDataText("huge.json", document);
    std::filesystem::resize_file(data / "huge.json", std::size_t{64} * 1024 * 1024 + 1);
    const char* const paths[] = {"data/none.json", "data/escape.json", "data/huge.json", "outside.json",
                                 "data/../outside.json"};
    for (const char* path : paths) {
        Navigate2D* scene = loadScreenFromFile(path);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->screenPath, path);
        EXPECT_EQ(scene->backgroundColor.r, 0) << path;
        EXPECT_TRUE(scene->registeredWidgets.empty());
        EXPECT_TRUE(scene->cursorEnabled);
    }
}

TEST_F(ScreenLoaderTest, TextEndsAtTheFirstNulByte) {
    std::string text = R"({"background_color":{"r":1,"g":2,"b":3}})";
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
    const auto first = velnorzui::readScreenFile(path);
    EXPECT_EQ(velnorzui::readScreenFile(path), first);
    EXPECT_EQ(loadScreenFromFile(path)->backgroundColor.r, 1);
    resources->writeDataText("kept.json", R"({"background_color":{"r":4,"g":2,"b":3}})");
    const auto changed = velnorzui::readScreenFile(path);
    EXPECT_NE(changed, first);
    EXPECT_EQ(loadScreenFromFile(path)->backgroundColor.r, 4);
    // The checker's reading, with its findings, is never one kept for the program.
    EXPECT_NE(velnorzui::readScreenFile(path, velnorzui::ModelDetail::Report), changed);

    for (std::size_t index = 0; index <= velnorzui::kMaxKeptFiles; ++index) {
        velnorzui::readScreenFile(resources->writeDataText("many-" + std::to_string(index) + ".json", "{}"));
        EXPECT_LE(velnorzui::keptScreenFiles(), velnorzui::kMaxKeptFiles);
        EXPECT_LE(velnorzui::keptScreenFileBytes(), velnorzui::kMaxKeptFileBytes);
    }
    EXPECT_NE(velnorzui::readScreenFile(path), changed) << "the least recently used went first";
}

}  // namespace
