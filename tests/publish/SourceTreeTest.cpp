#include "publish/SourceTree.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

std::string reasonFor(const SourceTree& tree, const std::string& source) {
    for (const SkippedEntry& entry : tree.skipped) {
        if (entry.source == source) {
            return entry.reason;
        }
    }
    return {};
}

class SourceTreeTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    fs::path top = fs::path(scratch.path()) / "My Photos";
    fs::path outside = fs::path(scratch.path()) / "outside";

    void SetUp() override {
        fs::create_directories(top);
        fs::create_directories(outside);
        writeFile(outside / "secret.jpg", "not for the site");
    }
};

TEST_F(SourceTreeTest, FoldersAndPicturesAreFoundInNameOrderWithUniqueOutputNames) {
    writeFile(top / "b.jpg", "x");
    writeFile(top / "a.PNG", "x");
    writeFile(top / "a.jpeg", "x");
    writeFile(top / "Zoo" / "lion.jpg", "x");
    writeFile(top / "thumbnails" / "inner.jpg", "x");
    writeFile(top / "Zoo" / "Small cats" / "lynx.jpg", "x");
    writeFile(top / "Zoo?" / "other.jpg", "x");

    const SourceTree tree = walkSourceTree(top);
    ASSERT_EQ(tree.folders.size(), 5u);
    EXPECT_EQ(tree.folders[0].title, "My Photos");
    EXPECT_EQ(tree.folders[0].siteFolder, "");
    ASSERT_EQ(tree.folders[0].pictures.size(), 3u);
    EXPECT_EQ(tree.folders[0].pictures[0].source, "a.PNG");
    EXPECT_EQ(tree.folders[0].pictures[0].id, "a");
    EXPECT_EQ(tree.folders[0].pictures[1].source, "a.jpeg");
    EXPECT_EQ(tree.folders[0].pictures[1].id, "a-2");
    EXPECT_EQ(tree.folders[0].pictures[2].caption, "B");

    std::vector<std::string> sites;
    for (const SourceFolder& folder : tree.folders) {
        sites.push_back(folder.siteFolder);
    }
    // A folder named like one of the publisher's own is renamed, and two names that sanitise to
    // the same stay apart.
    EXPECT_EQ(sites, (std::vector<std::string>{"", "Zoo", "Zoo/Small-cats", "Zoo-", "thumbnails-2"}));
    EXPECT_EQ(tree.folders[1].title, "Zoo");
    EXPECT_EQ(tree.folders[2].pictures.at(0).source, "Zoo/Small cats/lynx.jpg");
    EXPECT_TRUE(tree.skipped.empty());
}

TEST_F(SourceTreeTest, LinksOutOfTheTreeAndUnsafeNamesAreSkipped) {
    makePicture(top / "real.jpg", 40, 30, Kind::Jpeg);
    fs::create_symlink(outside / "secret.jpg", top / "escape.jpg");
    fs::create_directory_symlink(outside, top / "elsewhere");
    fs::create_directory_symlink(top, top / "loop");
    fs::create_symlink(top / "real.jpg", top / "alias.jpg");
    writeFile(top / "a..b.jpg", "x");
    writeFile(top / ".hidden.jpg", "x");
    writeFile(top / "notes.txt", "x");

    const SourceTree tree = walkSourceTree(top);
    ASSERT_EQ(tree.folders.size(), 1u);
    std::vector<std::string> pictures;
    for (const SourcePicture& picture : tree.folders[0].pictures) {
        pictures.push_back(picture.source);
    }
    // A link to a picture inside the tree is a picture like any other.
    EXPECT_EQ(pictures, (std::vector<std::string>{"alias.jpg", "real.jpg"}));
    EXPECT_NE(reasonFor(tree, "escape.jpg").find("leads out"), std::string::npos);
    EXPECT_NE(reasonFor(tree, "elsewhere").find("leads out"), std::string::npos);
    EXPECT_NE(reasonFor(tree, "loop").find("link to a folder"), std::string::npos);
    EXPECT_NE(reasonFor(tree, "a..b.jpg"), "");
    EXPECT_NE(reasonFor(tree, "notes.txt").find("not a picture"), std::string::npos);
    EXPECT_EQ(reasonFor(tree, ".hidden.jpg"), "");
    EXPECT_EQ(tree.skipped.size(), 5u);
}

TEST_F(SourceTreeTest, TheTopFolderMayBeTitledAndAMissingOneIsReported) {
    EXPECT_EQ(walkSourceTree(top, "r/aww").folders[0].title, "r/aww");
    const SourceTree missing = walkSourceTree(top / "nothing");
    ASSERT_EQ(missing.skipped.size(), 1u);
    EXPECT_NE(missing.skipped[0].reason.find("not a readable folder"), std::string::npos);
}

}  // namespace
