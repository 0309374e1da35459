/*
 * Checks how paths written in a document become locations, and which are turned down.
 * dataFolderPath() is run over tables of paths, first for the program's own data folder and then
 * for a folder elsewhere, with real links on disk, since a path is judged both by its text and by
 * where its links lead. splitDataLocation() and joinDataLocation() are checked as each other's
 * inverse, and isInsideDataFolder() on finished resource names.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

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
        // Leads to the folder above data, so a path through it may end outside, as
        // "up/outside.png" does, or come back in, as "up/data/images/island.png" does.
        fs::create_symlink(resources.root(), data / "up");
        fs::create_symlink(data / "images" / "island.png", data / "alias.png");
        fs::create_symlink("images", data / "pictures");
    }

    testsupport::ScreenResources resources;
};

// The expected name is nullopt where the path must be refused.
struct PathCase {
    const char* name;
    std::string documentPath;
    std::optional<std::string> resourceName;
};

TEST_F(DataPathsTest, PathsStayInsideTheDataFolder) {
    // An accepted path comes back as written behind "data/", with its dot segments and link names
    // kept. A missing file is accepted, since only the place is judged. Climbing out by ".." is
    // refused even if the path returns, as in "../data/images/island.png". The Nul case gives its
    // length, 17 + 1 + 4 = 22, because a string built from the literal alone would stop at the
    // zero byte.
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

// The same rule for the folder of a document opened from elsewhere ("site" beside the data folder,
// with its own links in and out); what comes back is the location in that folder.
TEST_F(DataPathsTest, PathsOfADocumentElsewhereStayInsideItsFolder) {
    const fs::path root(resources.root());
    const fs::path site = root / "site";
    resources.writeFile("site/pictures/sun.png", "a picture");
    fs::create_symlink(root / "outside.png", site / "escape.png");
    fs::create_symlink(site / "pictures" / "sun.png", site / "alias.png");
    fs::create_symlink(root, site / "up");
    const std::string folder = site.string();
    // A path with a sub-folder gets "/./" after the folder, so that the location still tells where
    // the data folder ends; "alias.png" lies directly in it and needs no mark.
    const PathCase cases[] = {
        {"Plain", "pictures/sun.png", folder + "/./pictures/sun.png"},
        {"Beside", "alias.png", folder + "/alias.png"},
        {"Missing", "none.png", folder + "/none.png"},
        {"DotDotThatStaysInside", "pictures/../alias.png", folder + "/./pictures/../alias.png"},
        {"LinkOutside", "escape.png", std::nullopt},
        {"LinkedFolderOutside", "up/outside.png", std::nullopt},
        {"ParentFirst", "../outside.png", std::nullopt},
        {"ParentLater", "pictures/../../outside.png", std::nullopt},
        {"IntoTheProgramsDataFolder", "../data/images/island.png", std::nullopt},
        {"Absolute", "/etc/passwd", std::nullopt},
        {"FolderItself", "pictures/..", std::nullopt},
        {"Backslash", "pictures\\sun.png", std::nullopt},
    };
    for (const PathCase& pathCase : cases) {
        const std::optional<std::string> location = dataFolderPath(pathCase.documentPath, folder);
        EXPECT_EQ(location, pathCase.resourceName) << pathCase.name;
        if (location) {
            EXPECT_TRUE(isInsideDataFolder(*location)) << pathCase.name;
            // The folder must be recoverable from the location alone, or "pictures/sun.png" would
            // seem to belong to site/pictures.
            EXPECT_EQ(velnorzui::dataFolderOf(*location), folder) << pathCase.name;
        }
    }
    // Judged once per build: a verdict scope gives the same answers.
    const velnorzui::DataFolderVerdictScope scope;
    for (const PathCase& pathCase : cases) {
        EXPECT_EQ(dataFolderPath(pathCase.documentPath, folder), pathCase.resourceName) << pathCase.name;
    }
    // The folder is the one the location names, not where the file is.
    EXPECT_EQ(dataFolderPath("sun.png", folder + "/pictures"), folder + "/pictures/sun.png");
    // The file exists in site, but with site/pictures as the folder it lies outside.
    EXPECT_EQ(dataFolderPath("../alias.png", folder + "/pictures"), std::nullopt);
}

TEST(DataLocationTest, ALocationNamesItsFileAndItsDataFolder) {
    struct Case {
        const char* location;
        std::optional<std::pair<const char*, const char*>> parts;  // folder, path
    };
    // An empty folder stands for the program's own data folder. In an absolute location the first
    // "/./" divides folder from path, and a later one stays in the path, as in "screens/./a.json";
    // without one, the last slash divides them. Doubled slashes, ".." and a missing file name are
    // refused.
    const Case cases[] = {
        {"data/root_screen.json", std::pair{"", "root_screen.json"}},
        {"data/screens/a.json", std::pair{"", "screens/a.json"}},
        {"/home/me/site/index.json", std::pair{"/home/me/site", "index.json"}},
        {"/home/me/site/./screens/a.json", std::pair{"/home/me/site", "screens/a.json"}},
        {"/home/me/site/./screens/./a.json", std::pair{"/home/me/site", "screens/./a.json"}},
        {"/index.json", std::pair{"/", "index.json"}},
        {"/./screens/a.json", std::pair{"/", "screens/a.json"}},
        {"data/../secret.json", std::nullopt},
        {"/home/me/site/./../secret.json", std::nullopt},
        {"/home/me/../me/site/index.json", std::nullopt},
        {"/home//me/index.json", std::nullopt},
        {"/home/me/", std::nullopt},
        {"root_screen.json", std::nullopt},
        {"http://example.org/index.json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const std::optional<velnorzui::DataLocation> parts = velnorzui::splitDataLocation(c.location);
        // Has to be fatal, as the lines below read c.parts whenever parts is set.
        ASSERT_EQ(parts.has_value(), c.parts.has_value());
        if (parts) {
            EXPECT_EQ(parts->folder, c.parts->first);
            EXPECT_EQ(parts->path, c.parts->second);
            // Joining must give back the very same text, including whether "/./" is there.
            EXPECT_EQ(velnorzui::joinDataLocation(parts->folder, parts->path), c.location);
        }
    }
}

TEST_F(DataPathsTest, ResourceNamesMustBeginWithTheDataFolder) {
    EXPECT_TRUE(isInsideDataFolder("data/images/island.png"));
    EXPECT_FALSE(isInsideDataFolder("cursor.png"));
    EXPECT_FALSE(isInsideDataFolder("data/../cursor.png"));
    // The text is plainly inside; it is the link's target that rules it out.
    EXPECT_FALSE(isInsideDataFolder("data/escape.png"));
    // Begins with "data" but not with "data/", so comparing the bare word would let it in.
    EXPECT_FALSE(isInsideDataFolder("database/x.json"));
}

}  // namespace
