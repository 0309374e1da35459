/*
 * Checks which files readDataFile() and peekDataFile() agree to read, on a real scratch folder
 * full of links, a sub-folder and a pipe. Each table runs every location twice, once following
 * links that stay inside the data folder and once with LinkRule::NoLinks, and compares the status
 * returned. The same rules are then tried on a folder elsewhere, on files swapped between two
 * reads, and on files over the size cap.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "screens/DataFolder.h"
#include "support/ScreenResources.h"

namespace {

namespace fs = std::filesystem;
using velnorzui::DataFileStatus;
using velnorzui::LinkRule;
using velnorzui::readDataFile;

// A data folder with a document, a sub-folder, links that stay inside and links that lead out,
// a folder and a pipe where files are expected.
class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resources.writeDataText("screens/home.json", "{\"home\": 1}");
        // writeFile() writes beside the data folder and writeDataText() into it, so this is the
        // file that no link or ".." may reach.
        resources.writeFile("secret.json", "{\"secret\": 1}");
        const fs::path data = fs::path(resources.root()) / "data";
        fs::create_symlink(data / "screens" / "home.json", data / "alias.json");
        // A relative target is resolved from the folder holding the link, so this leads to
        // data/screens, and "../secret.json" below leads out of data.
        fs::create_symlink("screens", data / "linked");
        fs::create_symlink(fs::path(resources.root()) / "secret.json", data / "escape.json");
        fs::create_symlink("../secret.json", data / "relative-escape.json");
        // Through this link "data/up/secret.json" reads like a path inside the folder, though the
        // file lies outside. Only following the link can tell.
        fs::create_symlink(resources.root(), data / "up");
        fs::create_directories(data / "folder.json");
        // Opening a pipe for reading normally blocks until something writes to it, so a reader
        // that did not guard against this would hang the test.
        ASSERT_EQ(::mkfifo((data / "pipe.json").c_str(), 0600), 0);
    }

    testsupport::ScreenResources resources;
};

// The last two fields are the statuses expected for the same name under the two link rules. They
// differ only for links that stay inside.
struct OpenCase {
    const char* name;
    const char* resourceName;
    DataFileStatus followingLinksInside;
    DataFileStatus withoutLinks;
};

TEST_F(DataFolderTest, OpensOnlyFilesThatAreReallyInsideTheFolder) {
    const OpenCase cases[] = {
        {"Plain", "data/screens/home.json", DataFileStatus::Read, DataFileStatus::Read},
        {"LinkInside", "data/alias.json", DataFileStatus::Read, DataFileStatus::Refused},
        {"LinkedFolderInside", "data/linked/home.json", DataFileStatus::Read, DataFileStatus::Refused},
        {"LinkOut", "data/escape.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"RelativeLinkOut", "data/relative-escape.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"LinkedFolderOut", "data/up/secret.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"ParentInName", "data/../secret.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"NotInTheDataFolder", "secret.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"FolderNotPlainlyWritten", "/etc/../etc/hostname", DataFileStatus::Refused, DataFileStatus::Refused},
        {"RelativeOutsideData", "screens/home.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"Missing", "data/none.json", DataFileStatus::Missing, DataFileStatus::Missing},
        {"Folder", "data/folder.json", DataFileStatus::NotAFile, DataFileStatus::NotAFile},
        {"Pipe", "data/pipe.json", DataFileStatus::NotAFile, DataFileStatus::NotAFile},
    };
    for (const OpenCase& openCase : cases) {
        const velnorzui::DataFile inside = readDataFile(openCase.resourceName);
        EXPECT_EQ(inside.status, openCase.followingLinksInside) << openCase.name;
        EXPECT_EQ(readDataFile(openCase.resourceName, velnorzui::kMaxDataFileSize, LinkRule::NoLinks).status,
                  openCase.withoutLinks)
            << openCase.name;
        if (inside.status == DataFileStatus::Read) {
            // Every readable case leads to the same home.json, directly or through a link, so one
            // text fits them all.
            EXPECT_EQ(inside.contents, "{\"home\": 1}") << openCase.name;
        } else {
            EXPECT_TRUE(inside.contents.empty()) << openCase.name;
        }
    }
}

TEST_F(DataFolderTest, AFileReplacedByALinkOutIsRefusedWhenItIsOpened) {
    const std::string name = resources.writeDataText("swapped.json", "{\"mine\": 1}");
    // The first read has to succeed: it shows that the later refusal comes from what the name
    // leads to now, and that no earlier verdict is reused.
    ASSERT_EQ(readDataFile(name).status, DataFileStatus::Read);
    const fs::path file = fs::path(resources.root()) / name;
    // create_symlink() fails if the name is taken, so the file has to go first.
    fs::remove(file);
    fs::create_symlink(fs::path(resources.root()) / "secret.json", file);
    const velnorzui::DataFile swapped = readDataFile(name);
    EXPECT_EQ(swapped.status, DataFileStatus::Refused);
    EXPECT_TRUE(swapped.contents.empty());
}

// A document opened from elsewhere has the folder it sits in as its data folder, confined as the
// program's own is. The folder is "site" beside the resource root's data folder; the secret lies
// beside it.
TEST_F(DataFolderTest, AFolderElsewhereConfinesItsFilesAsTheDataFolderDoes) {
    const fs::path root(resources.root());
    const fs::path site = root / "site";
    resources.writeFile("site/index.json", "{\"home\": 1}");
    resources.writeFile("site/sub/deep.json", "{\"home\": 1}");
    fs::create_symlink(site / "index.json", site / "alias.json");
    fs::create_symlink(root / "secret.json", site / "escape.json");
    fs::create_symlink(root, site / "up");
    const std::string folder = site.string();
    // A "/./" marks where the data folder ends. "/./sub/deep.json" is sub/deep.json in site, while
    // "/sub/deep.json" has site/sub itself as its folder. So "/./sub/../index.json" stays inside
    // site, and "/./sub/../../secret.json" climbs out of it.
    const OpenCase cases[] = {
        {"Plain", "/index.json", DataFileStatus::Read, DataFileStatus::Read},
        {"SubFolderOfItsOwn", "/sub/deep.json", DataFileStatus::Read, DataFileStatus::Read},
        {"SubFolderOfTheFolder", "/./sub/deep.json", DataFileStatus::Read, DataFileStatus::Read},
        {"DotDotThatStaysInside", "/./sub/../index.json", DataFileStatus::Read, DataFileStatus::Read},
        {"LinkInside", "/alias.json", DataFileStatus::Read, DataFileStatus::Refused},
        {"LinkOut", "/escape.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"LinkedFolderOut", "/./up/secret.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"ParentInItsPath", "/./sub/../../secret.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"ParentInItsFolder", "/../secret.json", DataFileStatus::Refused, DataFileStatus::Refused},
        {"Missing", "/none.json", DataFileStatus::Missing, DataFileStatus::Missing},
        {"Folder", "/./sub", DataFileStatus::NotAFile, DataFileStatus::NotAFile},
    };
    for (const OpenCase& openCase : cases) {
        const std::string location = folder + openCase.resourceName;
        const velnorzui::DataFile inside = readDataFile(location);
        EXPECT_EQ(inside.status, openCase.followingLinksInside) << openCase.name;
        EXPECT_EQ(readDataFile(location, velnorzui::kMaxDataFileSize, LinkRule::NoLinks).status,
                  openCase.withoutLinks)
            << openCase.name;
        if (inside.status == DataFileStatus::Read) {
            EXPECT_EQ(inside.contents, "{\"home\": 1}") << openCase.name;
        }
    }

    // Swapped for a link out after it was checked: refused when it is opened.
    const std::string swapped = folder + "/swapped.json";
    resources.writeFile("site/swapped.json", "{}");
    ASSERT_EQ(readDataFile(swapped).status, DataFileStatus::Read);
    fs::remove(swapped);
    fs::create_symlink(root / "secret.json", swapped);
    EXPECT_EQ(readDataFile(swapped).status, DataFileStatus::Refused);
}

TEST_F(DataFolderTest, FilesOverTheCapAreRefusedBeforeReading) {
    resources.writeDataText("ten.json", "0123456789");
    // The cap is inclusive: ten bytes pass a cap of 10 and fail a cap of 9.
    EXPECT_EQ(readDataFile("data/ten.json", 10).status, DataFileStatus::Read);
    EXPECT_EQ(readDataFile("data/ten.json", 9).status, DataFileStatus::TooLarge);
    EXPECT_TRUE(readDataFile("data/ten.json", 9).contents.empty());

    // Sparse: one byte over 64 MB costs no disk and would cost the memory if it were read.
    const fs::path huge = fs::path(resources.root()) / "data" / "huge.json";
    resources.writeDataText("huge.json", "");
    fs::resize_file(huge, velnorzui::kMaxDataFileSize + 1);
    EXPECT_EQ(readDataFile("data/huge.json").status, DataFileStatus::TooLarge);
    // Peeking would read just 8 bytes, yet the cap is held against the size of the whole file.
    EXPECT_EQ(velnorzui::peekDataFile("data/huge.json", 8).status, DataFileStatus::TooLarge);
}

TEST_F(DataFolderTest, PeekingReadsOnlyTheFirstBytes) {
    const velnorzui::DataFile head = velnorzui::peekDataFile("data/screens/home.json", 4);
    EXPECT_EQ(head.status, DataFileStatus::Read);
    // The file begins with a brace and a quote, so four bytes reach as far as "ho".
    EXPECT_EQ(head.contents, "{\"ho");
    EXPECT_EQ(velnorzui::peekDataFile("data/escape.json", 4).status, DataFileStatus::Refused);
}

}  // namespace
