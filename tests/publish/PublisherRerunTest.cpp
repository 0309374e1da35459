/*
 * Publishes a small picture tree, alters the source or the published site, publishes again and
 * checks that the result matches a run into an empty folder. The fixture builds the tree and runs
 * the publisher on it; a table supplies the alterations, each with the number of pictures the
 * rerun should process. Order matters: the first run leaves the state the rerun relies on, so an
 * alteration has to fall between the two. Sites are compared by file name and bytes, without the
 * publisher's state.
 */
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "publish/PublishState.h"
#include "publish/Publisher.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

// A PNG stored without compression: the same size in bytes for any pixels of the same size, so a
// picture given new pixels this way keeps its length.
void writeUncompressedPng(const fs::path& path, int width, int height, bool inverted) {
    startPictureLibrary(1);
    vips::VImage picture = gradient(width, height, false);
    if (inverted) {
        // The arithmetic leaves 8-bit pixels behind, so the cast brings them back; otherwise the
        // PNG would not be stored at the same depth and length. A red of 0 becomes 255.
        picture = (picture * -1 + 255).cast(VIPS_FORMAT_UCHAR);
    }
    // With no compression the length does not depend on the pixel values, and stripping keeps
    // metadata from adding to it.
    picture.pngsave(path.c_str(), vips::VImage::option()->set("compression", 0)->set("strip", true));
}

// Every file a site is made of with its bytes, the publisher's own state aside.
std::map<std::string, std::string> siteFiles(const fs::path& site) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        const std::string relative = fs::relative(entry.path(), site).generic_string();
        // rfind from position 0 matches only at the start, so this is a prefix test:
        // "Zoo/index.json" stays, anything under the state folder is dropped.
        if (entry.is_regular_file() && relative.rfind(".velnorzui-publish", 0) != 0) {
            files[relative] = readFile(entry.path());
        }
    }
    return files;
}

// The folders of the tree under `top`, itself among them.
size_t countFolders(const fs::path& top) {
    // The iterator does not yield the top folder itself, so counting starts at 1. The fixture's
    // tree gives 3: Photos, Zoo and Big cats.
    size_t folders = 1;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        folders += entry.is_directory() ? 1 : 0;
    }
    return folders;
}

// A rerun after a change must leave the site a fresh run of the changed tree would make.
class PublisherRerunTest : public ::testing::Test {
  protected:
    // Must stay declared before the two paths, which are initialised from it.
    testsupport::TemporaryDirectory scratch;
    fs::path source = fs::path(scratch.path()) / "Photos";
    fs::path output = fs::path(scratch.path()) / "site";

    // Five pictures in three folders. Zoo holds three of its own and tiger.jpg sits one level
    // deeper, which is where the 3s and 5s expected below come from.
    void SetUp() override {
        makePicture(source / "harbour.jpg", 90, 60, Kind::Jpeg);
        makePicture(source / "Zoo" / "lion.jpg", 80, 70, Kind::Jpeg);
        writeUncompressedPng(source / "Zoo" / "zebra.png", 40, 30, false);
        makePicture(source / "Zoo" / "drawing.png", 64, 48, Kind::PngWithAlpha);
        makePicture(source / "Zoo" / "Big cats" / "tiger.jpg", 60, 40, Kind::Jpeg);
    }

    PublishSummary publish(const fs::path& into) {
        PublishOptions options;
        options.source = source;
        options.output = into;
        options.jobs = 2;
        RecordingListener listener;
        PublishSummary summary = publishSite(options, listener);
        EXPECT_TRUE(summary.ok) << summary.error;
        return summary;
    }

    void expectSameAsAFreshRun(const std::string& what) {
        const fs::path fresh = fs::path(scratch.path()) / "fresh";
        // Clearing the folder first means no state or files from an earlier call can influence the
        // reference site.
        fs::remove_all(fresh);
        publish(fresh);
        const auto rerun = siteFiles(output);
        const auto expected = siteFiles(fresh);
        for (const auto& [file, bytes] : expected) {
            // Checking count first keeps at() from throwing when the rerun lacks the file.
            EXPECT_TRUE(rerun.count(file) != 0 && rerun.at(file) == bytes) << what << ": " << file;
        }
        // The loop above misses files that exist only in the rerun's site, such as the screen of a
        // removed picture.
        for (const auto& [file, bytes] : rerun) {
            EXPECT_TRUE(expected.count(file) != 0) << what << ": " << file << " is left over";
        }
    }
};

TEST_F(PublisherRerunTest, ARerunOfAnUnchangedTreeLooksAtNoFolderBeyondItsSummary) {
    publish(output);
    const PublishSummary again = publish(output);
    EXPECT_EQ(again.foldersStanding, 3u);
    EXPECT_EQ(again.processed, 0u);
    EXPECT_EQ(again.pictures, 5u);
    // Three folder screens plus five picture screens.
    EXPECT_EQ(again.screensUnchanged, 3u + 5u);
    EXPECT_EQ(again.screensWritten, 0u);
}

struct RerunCase {
    const char* what;
    std::function<void(const fs::path& source, const fs::path& output)> change;
    size_t processed;  // pictures the rerun reads again
};

// Takes the folder's name as published, so "Zoo/Big-cats" rather than the source's "Zoo/Big cats".
fs::path folderState(const fs::path& site, const std::string& siteFolder) {
    return site / folderStateFile(siteFolder);
}

const RerunCase kRerunCases[] = {
    {"a picture given new pixels and another size",
     [](const fs::path& from, const fs::path&) {
         makePicture(from / "Zoo" / "lion.jpg", 70, 70, Kind::Jpeg);
     },
     1},
    {"a picture given new pixels of the same length, its time put back",
     [](const fs::path& from, const fs::path&) {
         const fs::path zebra = from / "Zoo" / "zebra.png";
         const auto size = fs::file_size(zebra);
         const auto time = fs::last_write_time(zebra);
         writeUncompressedPng(zebra, 40, 30, true);
         // A fatal assertion leaves only this lambda, and the test goes on. Equal size and
         // restored time mean neither can reveal the new pixels, yet one picture must be
         // processed.
         ASSERT_EQ(fs::file_size(zebra), size);
         fs::last_write_time(zebra, time);
     },
     1},
    {"a picture copied over itself, its time kept",
     [](const fs::path& from, const fs::path&) {
         const fs::path lion = from / "Zoo" / "lion.jpg";
         fs::copy_file(lion, from / "lion-copy");
         // The time is set before the rename, which keeps it. lion.jpg is then a different file
         // with the same bytes, size and time, and nothing should be processed.
         fs::last_write_time(from / "lion-copy", fs::last_write_time(lion));
         fs::rename(from / "lion-copy", lion);
     },
     0},
    {"a picture added",
     [](const fs::path& from, const fs::path&) { makePicture(from / "Zoo" / "gnu.jpg", 50, 40, Kind::Jpeg); },
     1},
    {"a picture removed",
     [](const fs::path& from, const fs::path&) { fs::remove(from / "Zoo" / "lion.jpg"); }, 0},
    {"a picture renamed",
     [](const fs::path& from, const fs::path&) {
         // The pixels are the same, but the new name counts as a picture to process.
         fs::rename(from / "Zoo" / "lion.jpg", from / "Zoo" / "leo.jpg");
     },
     1},
    {"a folder added",
     [](const fs::path& from, const fs::path&) {
         makePicture(from / "Garden" / "rose.jpg", 40, 50, Kind::Jpeg);
     },
     1},
    {"a folder removed",
     [](const fs::path& from, const fs::path&) { fs::remove_all(from / "Zoo" / "Big cats"); }, 0},
    {"a folder renamed",
     [](const fs::path& from, const fs::path&) {
         fs::rename(from / "Zoo" / "Big cats", from / "Zoo" / "Cats");
     },
     1},
    {"a published thumbnail deleted",
     [](const fs::path&, const fs::path& site) { fs::remove(site / "Zoo" / "thumbnails" / "lion.jpg"); }, 1},
    {"a published picture screen deleted",
     [](const fs::path&, const fs::path& site) { fs::remove(site / "Zoo" / "screens" / "lion.json"); }, 0},
    {"the index of the state cut short",
     [](const fs::path&, const fs::path& site) { fs::resize_file(site / kStateFile, 20); }, 5},
    {"the state folder gone",
     [](const fs::path&, const fs::path& site) { fs::remove_all(site / ".velnorzui-publish"); }, 5},
    {"a folder's state cut short, and a picture of it changed",
     [](const fs::path& from, const fs::path& site) {
         // All three pictures directly in Zoo are expected to be processed, not just the changed
         // one; tiger.jpg belongs to another folder's state.
         fs::resize_file(folderState(site, "Zoo"), fs::file_size(folderState(site, "Zoo")) / 2);
         makePicture(from / "Zoo" / "lion.jpg", 70, 70, Kind::Jpeg);
     },
     3},
    {"a byte of a folder's state altered, and a picture of it changed",
     [](const fs::path& from, const fs::path& site) {
         std::string text = readFile(folderState(site, "Zoo"));
         // Flips one bit and keeps the length, so the damage cannot be noticed from the file's
         // size.
         text[text.size() - 40] ^= 0x01;
         writeFile(folderState(site, "Zoo"), text);
         makePicture(from / "Zoo" / "lion.jpg", 70, 70, Kind::Jpeg);
     },
     3},
    {"a folder's state replaced by another folder's",
     [](const fs::path&, const fs::path& site) {
         // The replacement is an intact state file, only for the wrong folder. Without
         // overwrite_existing the copy would fail because the target exists.
         fs::copy_file(folderState(site, "Zoo/Big-cats"), folderState(site, "Zoo"),
                       fs::copy_options::overwrite_existing);
     },
     3},
};

// The parameter is an index into kRerunCases; the case's text is added to failure messages.
class PublisherRerunChangeTest : public PublisherRerunTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(PublisherRerunChangeTest, TheRerunsSiteIsTheOneAFreshRunMakes) {
    const RerunCase& c = kRerunCases[GetParam()];
    publish(output);
    c.change(source, output);
    const PublishSummary rerun = publish(output);
    EXPECT_EQ(rerun.processed, c.processed) << c.what;
    expectSameAsAFreshRun(c.what);
    // And the run after it finds every folder standing.
    const PublishSummary after = publish(output);
    EXPECT_EQ(after.processed, 0u) << c.what;
    // Counted in the source after the change, so adding Garden expects 4 and removing Big cats
    // expects 2.
    EXPECT_EQ(after.foldersStanding, after.pictures == 0 ? 0u : countFolders(source)) << c.what;
}

// The range excludes its end, so a new table row becomes a test without any edit here.
INSTANTIATE_TEST_SUITE_P(EachChange, PublisherRerunChangeTest,
                         ::testing::Range<size_t>(0, std::size(kRerunCases)));

}  // namespace
