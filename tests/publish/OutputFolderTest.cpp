/*
 * Checks that OutputFolder keeps its work inside its own folder and avoids needless writes. The
 * fixture opens the folder "site" beside a folder "outside", which serves as a tripwire: links
 * lead there, and it must stay empty.
 */
#include "publish/OutputFolder.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
namespace fs = std::filesystem;

namespace {

class OutputFolderTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    fs::path outputPath = fs::path(scratch.path()) / "site";
    fs::path outside = fs::path(scratch.path()) / "outside";
    // Initialised from outputPath, so it has to be declared after it.
    OutputFolder output{outputPath.string()};

    void SetUp() override {
        ASSERT_TRUE(output.isOpen());
        fs::create_directories(outside);
    }
};

TEST_F(OutputFolderTest, RefusesPathsThatAreNotPlain) {
    // Besides absolute paths and "..", spellings with empty or "." parts, backslashes or a
    // trailing slash are refused, even where they would resolve inside the folder.
    for (const char* path : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a/.", "a\\b", "a/"}) {
        EXPECT_FALSE(OutputFolder::isPlainPath(path)) << path;
        EXPECT_FALSE(output.write(path, "x")) << path;
    }
    EXPECT_TRUE(OutputFolder::isPlainPath("a/b/c.json"));
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(OutputFolderTest, NeverWritesThroughALinkInsideTheFolder) {
    // One link stands for a folder and one for a file, since they are treated differently: a path
    // through the first is refused, while the second may be replaced.
    fs::create_directory_symlink(outside, outputPath / "thumbnails");
    fs::create_symlink(outside / "target.json", outputPath / "index.json");
    EXPECT_FALSE(output.write("thumbnails/a.jpg", "bytes"));
    EXPECT_EQ(output.writeIfChanged("thumbnails/a.jpg", "bytes"), OutputFolder::WriteResult::Failed);
    EXPECT_FALSE(output.move("index.json", "moved.json"));
    EXPECT_FALSE(output.read("thumbnails/a.jpg"));
    // Writing a file replaces the link itself, never the file it points to.
    EXPECT_TRUE(output.write("index.json", "{}"));
    EXPECT_FALSE(fs::is_symlink(outputPath / "index.json"));
    EXPECT_TRUE(fs::is_empty(outside));
    // Removes the link, not the folder behind it.
    EXPECT_TRUE(output.removeTree("thumbnails"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(OutputFolderTest, WritesOnlyWhatChangedAndRemovesFoldersLeftEmpty) {
    EXPECT_EQ(output.writeIfChanged("a/b/c.json", "one"), OutputFolder::WriteResult::Written);
    const auto written = fs::last_write_time(outputPath / "a/b/c.json");
    EXPECT_EQ(output.writeIfChanged("a/b/c.json", "one"), OutputFolder::WriteResult::Unchanged);
    // An equal time shows that the second call did not rewrite the file.
    EXPECT_EQ(fs::last_write_time(outputPath / "a/b/c.json"), written);
    EXPECT_EQ(output.writeIfChanged("a/b/c.json", "two"), OutputFolder::WriteResult::Written);
    EXPECT_EQ(output.read("a/b/c.json").value_or(""), "two");
    ASSERT_TRUE(output.write("a/kept.json", "kept"));

    // Removing the file empties a/b, which goes too; the clean-up stops at a, because kept.json is
    // still in it.
    EXPECT_TRUE(output.remove("a/b/c.json"));
    EXPECT_FALSE(fs::exists(outputPath / "a/b"));
    EXPECT_TRUE(fs::exists(outputPath / "a/kept.json"));
    EXPECT_TRUE(fs::exists(outputPath));
    // No temporary file is left beside what was written.
    for (const auto& entry : fs::recursive_directory_iterator(outputPath)) {
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    }
}

}  // namespace
