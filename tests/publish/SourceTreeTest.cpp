/*
 * Runs walkSourceTree on folders made in a temporary directory and checks the tree it returns. Two
 * results matter: folders, a flat list that starts with the top folder, and skipped, the entries
 * left out, each with a reason. Later tests walk the same files again, to show that the number of
 * threads does not alter the result and that a folder's listing value follows changes in that
 * folder alone.
 */
#include "publish/SourceTree.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

// Gives an empty string when no entry has this source, so a test can also use it to show that
// nothing was recorded.
std::string reasonFor(const SourceTree& tree, const std::string& source) {
    for (const SkippedEntry& entry : tree.skipped) {
        if (entry.source == source) {
            return entry.reason;
        }
    }
    return {};
}

// Members are initialised in order of declaration, so scratch has to stay first: top and outside
// are built from its path.
class SourceTreeTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    fs::path top = fs::path(scratch.path()) / "My Photos";
    fs::path outside = fs::path(scratch.path()) / "outside";

    void SetUp() override {
        fs::create_directories(top);
        fs::create_directories(outside);
        // Lies beside top, not under it, so a walk from top can reach it only through a link.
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
    // Capitals sort before small letters here, so a.PNG comes ahead of a.jpeg and takes the id a;
    // the second file with that stem gets a-2.
    EXPECT_EQ(tree.folders[0].pictures[0].source, "a.PNG");
    EXPECT_EQ(tree.folders[0].pictures[0].id, "a");
    EXPECT_EQ(tree.folders[0].pictures[1].source, "a.jpeg");
    EXPECT_EQ(tree.folders[0].pictures[1].id, "a-2");
    EXPECT_EQ(tree.folders[0].pictures[2].caption, "B");

    // Folders come depth first, a parent before its children: Zoo/Small-cats stands between Zoo
    // and Zoo-.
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
    // Points back at the folder that holds it, so a walk that followed it would go round without
    // end.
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
    // The five are escape.jpg, elsewhere, loop, a..b.jpg and notes.txt; the hidden file is passed
    // over without an entry.
    EXPECT_EQ(tree.skipped.size(), 5u);
}

TEST_F(SourceTreeTest, TheTopFolderMayBeTitledAndAMissingOneIsReported) {
    EXPECT_EQ(walkSourceTree(top, "r/aww").folders[0].title, "r/aww");
    // A missing top folder comes back as a tree with one skipped entry, not as an exception.
    const SourceTree missing = walkSourceTree(top / "nothing");
    ASSERT_EQ(missing.skipped.size(), 1u);
    EXPECT_NE(missing.skipped[0].reason.find("not a readable folder"), std::string::npos);
}

TEST_F(SourceTreeTest, ListedOnSeveralThreadsTheTreeIsTheSame) {
    // Makes 25 folders with top: twelve f folders and one sub folder in each, with names that
    // repeat under different parents, as in f0/sub0 and f3/sub0. Each f folder also holds one file
    // to be skipped.
    for (int folder = 0; folder < 12; ++folder) {
        for (int picture = 0; picture < 3; ++picture) {
            writeFile(top / ("f" + std::to_string(folder)) / ("sub" + std::to_string(folder % 3)) /
                          ("p" + std::to_string(picture) + ".jpg"),
                      "x");
        }
        writeFile(top / ("f" + std::to_string(folder)) / "notes.txt", "x");
    }
    const SourceTree alone = walkSourceTree(top, {}, 1);
    const SourceTree shared = walkSourceTree(top, {}, 4);
    // Entries are compared index by index, so their order has to match too, whichever thread
    // finishes first; the size check keeps the indexes in range.
    ASSERT_EQ(alone.folders.size(), shared.folders.size());
    for (size_t index = 0; index < alone.folders.size(); ++index) {
        EXPECT_EQ(alone.folders[index].siteFolder, shared.folders[index].siteFolder);
        EXPECT_EQ(alone.folders[index].children, shared.folders[index].children);
        EXPECT_EQ(alone.folders[index].listing, shared.folders[index].listing);
        EXPECT_EQ(alone.folders[index].pictures.size(), shared.folders[index].pictures.size());
    }
    ASSERT_EQ(alone.skipped.size(), shared.skipped.size());
    for (size_t index = 0; index < alone.skipped.size(); ++index) {
        EXPECT_EQ(alone.skipped[index].source, shared.skipped[index].source);
    }
}

TEST_F(SourceTreeTest, AFoldersListingChangesWithItsPicturesAndEntriesOnly) {
    writeFile(top / "a.jpg", "first");
    writeFile(top / "Zoo" / "lion.jpg", "x");
    const std::uint64_t before = walkSourceTree(top).folders[0].listing;
    EXPECT_EQ(walkSourceTree(top).folders[0].listing, before) << "nothing changed";

    struct Case {
        const char* what;
        std::function<void()> change;
        bool changesListing;
    };
    const Case cases[] = {
        {"a hidden file added", [&] { writeFile(top / ".notes", "x"); }, false},
        {"a picture of a sub-folder changed", [&] { writeFile(top / "Zoo" / "lion.jpg", "other"); }, false},
        {"a picture's time changed",
         [&] {
             // Moves the time on and leaves the content alone, so the listing has to take in the
             // time.
             fs::last_write_time(top / "a.jpg", fs::last_write_time(top / "a.jpg") + std::chrono::seconds(3));
         },
         true},
        {"a picture rewritten with as many bytes", [&] { writeFile(top / "a.jpg", "third"); }, true},
        {"a file added", [&] { writeFile(top / "notes.txt", "x"); }, true},
        {"a folder added", [&] { fs::create_directory(top / "Garden"); }, true},
    };
    std::uint64_t last = before;
    // The changes pile up in one tree and each listing is compared with the one before, so the
    // order of the cases matters. The rewrite puts third over first, both five bytes, so the size
    // alone cannot show it.
    for (const Case& c : cases) {
        c.change();
        const std::uint64_t now = walkSourceTree(top).folders[0].listing;
        EXPECT_EQ(now != last, c.changesListing) << c.what;
        last = now;
    }
}

}  // namespace
