/*
 * Publishes a generated folder of 150 small pictures and checks how its overview is built and kept
 * up to date. The fixture writes the pictures, publish() runs the publisher on them, and sheets()
 * lists the sheet files that run left. One test compares the widgets in index.json with a
 * FolderGrid built for the same count, then samples pixels of a sheet. The other publishes three
 * times into one output folder, so later runs build on what earlier ones left there.
 */
#include <rapidjson/document.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "publish/FolderGrid.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 150;

// A folder of more pictures than a screen should fetch at once.
class FolderOverviewTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    fs::path source = fs::path(scratch.path()) / "Many";
    fs::path output = fs::path(scratch.path()) / "site";

    // Zero-padded numbers make name order equal to number order, so p000.jpg is the first picture;
    // the second test relies on that when it expects the first block to change.
    void SetUp() override {
        for (int index = 0; index < kPictures; ++index) {
            char name[32];
            std::snprintf(name, sizeof name, "p%03d.jpg", index);
            makePicture(source / name, 48, 36, Kind::Jpeg);
        }
    }

    PublishSummary publish() {
        PublishOptions options;
        options.source = source;
        options.output = output;
        options.jobs = 4;
        RecordingListener listener;
        PublishSummary summary = publishSite(options, listener);
        EXPECT_TRUE(summary.ok) << summary.error;
        return summary;
    }

    // A sheet is identified by its file name alone, so a remade sheet shows up as a new name. The
    // overview folder has to exist, hence publish() comes first.
    std::set<std::string> sheets() const {
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(output / "overview")) {
            files.insert(entry.path().filename().string());
        }
        return files;
    }
};

TEST_F(FolderOverviewTest, TheFirstViewAsksForAHandfulOfPicturesAndThumbnailsComeNear) {
    publish();
    const rapidjson::Document screen = readDocument(output / "index.json");
    const FolderGrid grid(0, kPictures);
    // Without an overview the checks below would have nothing to measure.
    ASSERT_TRUE(grid.overview);

    // What each widget shows far off: an image widget its first (farthest) level, a jump both its
    // pictures.
    std::set<std::string> far;
    std::set<std::string> thumbnails;
    size_t sheetWidgets = 0;
    for (const rapidjson::Value* widget : widgetsOfType(screen, "image")) {
        const auto& images = (*widget)["images"];
        far.insert(images[0]["image_path"].GetString());
        for (const auto& image : images.GetArray()) {
            const std::string path = image["image_path"].GetString();
            if (path.rfind("thumbnails/", 0) == 0) {
                // Shown from zoom 1, where it is drawn at its own pixel size.
                EXPECT_DOUBLE_EQ(image["target_scale"].GetDouble(), 1.0);
                thumbnails.insert(path);
            }
        }
        // A match at position 0 means the path starts with the prefix. A sheet serves the far view
        // and gives way to blank.png at scale 1, the zoom where the thumbnails take over.
        if (std::string(images[0]["image_path"].GetString()).rfind("overview/", 0) == 0) {
            ++sheetWidgets;
            EXPECT_DOUBLE_EQ(images[1]["target_scale"].GetDouble(), 1.0);
            EXPECT_STREQ(images[1]["image_path"].GetString(), "blank.png");
        }
    }
    for (const rapidjson::Value* jump : widgetsOfType(screen, "jump")) {
        far.insert((*jump)["image_normal"].GetString());
        far.insert((*jump)["image_selected"].GetString());
    }
    // The set holds distinct files, so a picture shared by several widgets counts once.
    EXPECT_LE(far.size(), 8u) << "pictures wanted by the first view";
    EXPECT_EQ(sheetWidgets, grid.blockCount());
    EXPECT_EQ(thumbnails.size(), static_cast<size_t>(kPictures));

    // Each sheet is of the block's size and shows the thumbnails where the cells are, the
    // background where none is.
    for (const std::string& far_picture : far) {
        EXPECT_TRUE(fs::is_regular_file(output / far_picture)) << far_picture;
        if (far_picture.rfind("overview/0-", 0) == 0) {
            const vips::VImage sheet = vips::VImage::new_from_file((output / far_picture).c_str());
            EXPECT_EQ(sheet.width(), grid.sheetWidth());
            EXPECT_EQ(sheet.height(), grid.sheetHeight());
            // Sheet pixels per grid unit. Grid y grows upwards while image rows grow downwards, so
            // the row is measured from the block's top edge.
            const double zoom = static_cast<double>(grid.sheetWidth()) / grid.blockWidth();
            const double top = grid.blockBottom(0) + grid.blockHeight();
            const std::vector<double> cell = sheet.getpoint(static_cast<int>(grid.cellX(0) * zoom),
                                                            static_cast<int>((top - grid.cellY(0)) * zoom));
            // Sums the channel differences from (34, 36, 46): a pixel of (60, 40, 46) gives 26 + 4
            // + 0 = 30 and still fails, one step more in any channel passes.
            EXPECT_GT(std::abs(cell[0] - 34.0) + std::abs(cell[1] - 36.0) + std::abs(cell[2] - 46.0), 30.0);
        }
    }
}

TEST_F(FolderOverviewTest, OneChangedPictureRemakesOnlyTheSheetOfItsBlock) {
    publish();
    const std::set<std::string> before = sheets();
    ASSERT_EQ(before.size(), FolderGrid(0, kPictures).blockCount());
    EXPECT_EQ(publish().processed, 0u);
    EXPECT_EQ(sheets(), before);

    // The bytes stay the same; the later modification time alone must make the picture count as
    // changed.
    fs::last_write_time(source / "p000.jpg",
                        fs::last_write_time(source / "p000.jpg") + std::chrono::seconds(5));
    const PublishSummary again = publish();
    EXPECT_EQ(again.processed, 1u);
    const std::set<std::string> after = sheets();
    ASSERT_EQ(after.size(), before.size());
    std::set<std::string> changed;
    for (const std::string& sheet : after) {
        if (before.count(sheet) == 0) {
            changed.insert(sheet);
        }
    }
    // With equal counts before and after, one new name also means that one old sheet was removed.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.begin()->rfind("0-", 0), 0u) << "the first picture lies in the first block";
}

}  // namespace
