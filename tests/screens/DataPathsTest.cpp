#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "screens/DataPaths.h"
#include "support/ScreenResources.h"

namespace {

namespace fs = std::filesystem;
using velnorzui::dataFolderPath;
using velnorzui::isInsideDataFolder;

// A data folder with a picture, a sub-folder, and links that lead inside and outside it.
class DataPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resources.writeDataImage("images/island.png", 2, 2, 255, 0, 0);
        resources.writeFile("outside.png", "not in the data folder");
        const fs::path data = fs::path(resources.root()) / "data";
        fs::create_symlink(fs::path(resources.root()) / "outside.png", data / "escape.png");
        fs::create_symlink(resources.root(), data / "up");
        fs::create_symlink(data / "images" / "island.png", data / "alias.png");
        fs::create_symlink("images", data / "pictures");
    }

    testsupport::ScreenResources resources;
};

struct PathCase {
    const char* name;
    std::string documentPath;
    std::optional<std::string> resourceName;
};

TEST_F(DataPathsTest, PathsStayInsideTheDataFolder) {
    const PathCase cases[] = {
        {"Plain", "images/island.png", "data/images/island.png"},
        {"Missing", "images/none.png", "data/images/none.png"},
        {"DotSegments", "./images/./island.png", "data/./images/./island.png"},
        {"DotDotThatStaysInside", "images/../images/island.png", "data/images/../images/island.png"},
        {"LooksLikeAUrl", "http://example.com/a.png", "data/http://example.com/a.png"},
        {"LinkInside", "alias.png", "data/alias.png"},
        {"LinkedFolderInside", "pictures/island.png", "data/pictures/island.png"},
        {"Empty", "", std::nullopt},
        {"Absolute", "/etc/passwd", std::nullopt},
        {"ParentFirst", "../cursor.png", std::nullopt},
        {"ParentLater", "images/../../cursor.png", std::nullopt},
        {"ParentAndBack", "../data/images/island.png", std::nullopt},
        {"FolderItself", "images/..", std::nullopt},
        {"Dot", ".", std::nullopt},
        {"Backslash", "images\\island.png", std::nullopt},
        {"Nul", std::string("images/island.png\0.txt", 22), std::nullopt},
        {"LinkOutside", "escape.png", std::nullopt},
        {"LinkedFolderOutside", "up/outside.png", std::nullopt},
        {"LinkedFolderBackInside", "up/data/images/island.png", "data/up/data/images/island.png"},
    };
    for (const PathCase& pathCase : cases) {
        EXPECT_EQ(dataFolderPath(pathCase.documentPath), pathCase.resourceName) << pathCase.name;
    }
}

TEST_F(DataPathsTest, ResourceNamesMustBeginWithTheDataFolder) {
    EXPECT_TRUE(isInsideDataFolder("data/images/island.png"));
    EXPECT_FALSE(isInsideDataFolder("cursor.png"));
    EXPECT_FALSE(isInsideDataFolder("data/../cursor.png"));
    EXPECT_FALSE(isInsideDataFolder("data/escape.png"));
    EXPECT_FALSE(isInsideDataFolder("database/x.json"));
}

}  // namespace
