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
        resources.writeFile("secret.json", "{\"secret\": 1}");
        const fs::path data = fs::path(resources.root()) / "data";
        fs::create_symlink(data / "screens" / "home.json", data / "alias.json");
        fs::create_symlink("screens", data / "linked");
        fs::create_symlink(fs::path(resources.root()) / "secret.json", data / "escape.json");
        fs::create_symlink("../secret.json", data / "relative-escape.json");
        fs::create_symlink(resources.root(), data / "up");
        fs::create_directories(data / "folder.json");
        ASSERT_EQ(::mkfifo((data / "pipe.json").c_str(), 0600), 0);
    }

    testsupport::ScreenResources resources;
};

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
        {"Absolute", "/etc/hostname", DataFileStatus::Refused, DataFileStatus::Refused},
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
            EXPECT_EQ(inside.contents, "{\"home\": 1}") << openCase.name;
        } else {
            EXPECT_TRUE(inside.contents.empty()) << openCase.name;
        }
    }
}

TEST_F(DataFolderTest, AFileReplacedByALinkOutIsRefusedWhenItIsOpened) {
    const std::string name = resources.writeDataText("swapped.json", "{\"mine\": 1}");
    ASSERT_EQ(readDataFile(name).status, DataFileStatus::Read);
    const fs::path file = fs::path(resources.root()) / name;
    fs::remove(file);
    fs::create_symlink(fs::path(resources.root()) / "secret.json", file);
    const velnorzui::DataFile swapped = readDataFile(name);
    EXPECT_EQ(swapped.status, DataFileStatus::Refused);
    EXPECT_TRUE(swapped.contents.empty());
}

TEST_F(DataFolderTest, FilesOverTheCapAreRefusedBeforeReading) {
    resources.writeDataText("ten.json", "0123456789");
    EXPECT_EQ(readDataFile("data/ten.json", 10).status, DataFileStatus::Read);
    EXPECT_EQ(readDataFile("data/ten.json", 9).status, DataFileStatus::TooLarge);
    EXPECT_TRUE(readDataFile("data/ten.json", 9).contents.empty());

    // Sparse: one byte over 64 MB costs no disk and would cost the memory if it were read.
    const fs::path huge = fs::path(resources.root()) / "data" / "huge.json";
    resources.writeDataText("huge.json", "");
    fs::resize_file(huge, velnorzui::kMaxDataFileSize + 1);
    EXPECT_EQ(readDataFile("data/huge.json").status, DataFileStatus::TooLarge);
    EXPECT_EQ(velnorzui::peekDataFile("data/huge.json", 8).status, DataFileStatus::TooLarge);
}

TEST_F(DataFolderTest, PeekingReadsOnlyTheFirstBytes) {
    const velnorzui::DataFile head = velnorzui::peekDataFile("data/screens/home.json", 4);
    EXPECT_EQ(head.status, DataFileStatus::Read);
    EXPECT_EQ(head.contents, "{\"ho");
    EXPECT_EQ(velnorzui::peekDataFile("data/escape.json", 4).status, DataFileStatus::Refused);
}

}  // namespace
