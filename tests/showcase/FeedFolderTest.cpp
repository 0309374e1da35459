/*
 * Fills a scratch folder with small files, scans it, and checks which names become pictures and
 * how ids and captions come from them. The files hold only the text "bytes", so a scan must go by
 * name and file kind without decoding.
 */
#include "showcase/FeedFolder.h"

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace velnorzui::showcase;
using showcase_testing::ScratchFolder;

TEST(FeedFolder, ListsOnlyPictureFilesOfTheFolderItselfInNameOrder) {
    ScratchFolder folder;
    for (const char* name : {"b-dog.png", "a-cat.JPG", "c.jpeg", "notes.txt", ".hidden.png",
                             "picture.png.bak", "inner/deep.png"}) {
        folder.write(name, "bytes");
    }
    // A directory with a picture's extension shows that the extension alone is not enough.
    std::filesystem::create_directories(folder.path() / "folder.png");

    auto feed = scanFeedFolder("mine", folder.path());
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->name, "mine");
    std::vector<std::string> files;
    for (const FeedPicture& picture : feed->pictures) {
        files.push_back(picture.file.filename().string());
    }
    EXPECT_EQ(files, (std::vector<std::string>{"a-cat.JPG", "b-dog.png", "c.jpeg"}));
}

TEST(FeedFolder, IdsAreUrlSafeAndUniqueCaptionsReadLikeText) {
    ScratchFolder folder;
    for (const char* name :
         {"my cat (2).png", "my cat (2).jpg", "ceiling-cat_is-watching.png", "%2e%2e.png"}) {
        folder.write(name, "bytes");
    }
    auto feed = scanFeedFolder("mine", folder.path());
    ASSERT_TRUE(feed);
    // Both "my cat (2)" files share a stem, so the scan itself must tell their ids apart.
    ASSERT_EQ(feed->pictures.size(), 4u);
    std::set<std::string> ids;
    for (const FeedPicture& picture : feed->pictures) {
        for (char c : picture.id) {
            // The cast matters: std::isalnum is undefined for negative char values.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << picture.id;
        }
        ids.insert(picture.id);
    }
    EXPECT_EQ(ids.size(), 4u) << "two files with one stem still get two ids";
    EXPECT_EQ(captionFromStem("ceiling-cat_is-watching"), "Ceiling cat is watching");
    // Each unsafe character becomes its own dash, so the space and bracket before the 2 give two.
    EXPECT_EQ(urlSafeStem("my cat (2)"), "my-cat--2-");
    EXPECT_EQ(urlSafeStem(""), "picture");
}

TEST(FeedFolder, MissingFolderOrFileGivesNothing) {
    ScratchFolder folder;
    folder.write("file.png", "bytes");
    EXPECT_FALSE(scanFeedFolder("x", folder.path() / "absent"));
    EXPECT_FALSE(scanFeedFolder("x", folder.path() / "file.png"));
}

}  // namespace
