#include "publish/Publisher.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "PublishTesting.h"
#include "publish/PictureSizes.h"
#include "support/TestImages.h"

using namespace velnorzui::publish;
using namespace publish_testing;
namespace fs = std::filesystem;

namespace {

// A small tree: two folders (one nested), photographs, a drawing with transparency, a picture
// turned by its EXIF orientation, and files that are not pictures or are damaged.
class PublisherTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    fs::path source = fs::path(scratch.path()) / "Photos";
    fs::path output = fs::path(scratch.path()) / "site";

    void SetUp() override {
        makePicture(source / "harbour.jpg", 1600, 1200, Kind::Jpeg);
        makePicture(source / "Zoo" / "lion.jpg", 900, 700, Kind::Jpeg);
        makePicture(source / "Zoo" / "drawing.png", 640, 480, Kind::PngWithAlpha);
        // Stored 1200 wide and 800 high, shown turned a quarter: upright it is 800 x 1200.
        makePicture(source / "Zoo" / "turned.jpg", 1200, 800, Kind::Jpeg, 6);
        makePicture(source / "Zoo" / "Big cats" / "tiger.jpg", 300, 200, Kind::Jpeg);
    }

    PublishSummary publish(const std::string& baseUrl = {}) {
        PublishOptions options;
        options.source = source;
        options.output = output;
        options.baseUrl = baseUrl;
        options.jobs = 4;
        listener = RecordingListener();
        PublishSummary summary = publishSite(options, listener);
        EXPECT_TRUE(summary.ok) << summary.error;
        return summary;
    }

    // Every file under the output folder with its modification time, the run's own state aside.
    std::map<std::string, fs::file_time_type> outputFiles() const {
        std::map<std::string, fs::file_time_type> files;
        for (const auto& entry : fs::recursive_directory_iterator(output)) {
            const std::string relative = fs::relative(entry.path(), output).generic_string();
            if (entry.is_regular_file() && relative.rfind(".velnorzui-publish", 0) != 0) {
                files[relative] = entry.last_write_time();
            }
        }
        return files;
    }

    // Follows every link from index.json; each must lead to a file of the site. Returns the
    // documents reached.
    std::set<std::string> followLinks(const std::string& baseUrl = {}) const {
        std::set<std::string> documents;
        std::vector<std::string> pending{"index.json"};
        while (!pending.empty()) {
            const std::string document = pending.back();
            pending.pop_back();
            if (!documents.insert(document).second) {
                continue;
            }
            const rapidjson::Document parsed = readDocument(output / document);
            for (const std::string& link : linksOf(parsed)) {
                std::string target;
                if (baseUrl.empty()) {
                    EXPECT_EQ(link.find("://"), std::string::npos) << link;
                    target = (fs::path(document).parent_path() / link).lexically_normal().generic_string();
                } else {
                    EXPECT_EQ(link.rfind(baseUrl + "/", 0), 0u) << link;
                    target = link.substr(baseUrl.size() + 1);
                }
                EXPECT_EQ(target.rfind("..", 0), std::string::npos) << link << " in " << document;
                EXPECT_TRUE(fs::is_regular_file(output / target)) << link << " in " << document;
                if (target.size() > 5 && target.compare(target.size() - 5, 5, ".json") == 0) {
                    pending.push_back(target);
                }
            }
        }
        return documents;
    }

    RecordingListener listener;
};

TEST_F(PublisherTest, EveryFolderAndPictureGetsAScreenAndEveryLinkLeadsToAFile) {
    const PublishSummary summary = publish();
    EXPECT_EQ(summary.pictures, 5u);
    EXPECT_EQ(summary.processed, 5u);
    EXPECT_TRUE(summary.skipped.empty());
    EXPECT_EQ(listener.toProcess, 5u);
    EXPECT_EQ(listener.done.size(), 5u);

    const std::set<std::string> documents = followLinks();
    EXPECT_EQ(documents, (std::set<std::string>{"index.json", "screens/harbour.json", "Zoo/index.json",
                                                "Zoo/screens/lion.json", "Zoo/screens/drawing.json",
                                                "Zoo/screens/turned.json", "Zoo/Big-cats/index.json",
                                                "Zoo/Big-cats/screens/tiger.json"}));
    EXPECT_EQ(summary.screensWritten, documents.size());

    // The top screen: its title, the sub-folder's jump first, then the picture with its caption.
    const rapidjson::Document top = readDocument(output / "index.json");
    const auto labels = widgetsOfType(top, "label");
    ASSERT_FALSE(labels.empty());
    EXPECT_STREQ((*labels[0])["text"].GetString(), "Photos");
    const auto jumps = widgetsOfType(top, "jump");
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_STREQ((*jumps[0])["screen_path"].GetString(), "Zoo/index.json");
    EXPECT_STREQ((*jumps[1])["screen_path"].GetString(), "screens/harbour.json");
    EXPECT_STREQ((*jumps[1])["image_normal"].GetString(), "thumbnails/harbour.jpg");
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const rapidjson::Value* label) {
        return std::string((*label)["text"].GetString()) == "Harbour";
    }));
    EXPECT_TRUE(top.HasMember("viewport"));
    EXPECT_TRUE(top.HasMember("viewport_limit"));

    // A picture's screen leads to both neighbours (round the folder) and back to its folder.
    const rapidjson::Document lion = readDocument(output / "Zoo/screens/lion.json");
    std::vector<std::string> targets;
    for (const rapidjson::Value* jump : widgetsOfType(lion, "jump")) {
        targets.emplace_back((*jump)["screen_path"].GetString());
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"drawing.json", "turned.json", "../index.json"}));
}

TEST_F(PublisherTest, WithABaseUrlEveryLinkIsAbsoluteUnderIt) {
    publish("http://127.0.0.1:8080/site/");
    EXPECT_EQ(followLinks("http://127.0.0.1:8080/site").size(), 8u);
}

TEST_F(PublisherTest, LevelsKeepTheFormatAreUprightAndNoLargerThanTheCloseUp) {
    publish();
    struct LevelCase {
        const char* path;
        const char* loader;
        int width;
        int height;
        bool alpha;
    };
    const LevelCase cases[] = {
        {"thumbnails/harbour.jpg", "jpegload", 200, 150, false},
        {"highlights/harbour.jpg", "jpegload", 200, 150, false},
        {"medium/harbour.jpg", "jpegload", 720, 540, false},
        {"pictures/harbour.jpg", "jpegload", 1600, 1200, false},
        {"Zoo/thumbnails/drawing.png", "pngload", 200, 150, true},
        {"Zoo/pictures/drawing.png", "pngload", 640, 480, true},
        {"Zoo/thumbnails/turned.jpg", "jpegload", 100, 150, false},
        {"Zoo/medium/turned.jpg", "jpegload", 360, 540, false},
        {"Zoo/pictures/turned.jpg", "jpegload", 800, 1200, false},
        {"Zoo/Big-cats/thumbnails/tiger.jpg", "jpegload", 200, 133, false},
        {"Zoo/Big-cats/pictures/tiger.jpg", "jpegload", 300, 200, false},
    };
    for (const LevelCase& test : cases) {
        ASSERT_TRUE(fs::exists(output / test.path)) << test.path;
        const PictureFacts facts = pictureFacts(output / test.path);
        EXPECT_EQ(facts.loader, test.loader) << test.path;
        EXPECT_EQ(facts.width, test.width) << test.path;
        EXPECT_EQ(facts.height, test.height) << test.path;
        EXPECT_EQ(facts.alpha, test.alpha) << test.path;
    }
    EXPECT_FALSE(fs::exists(output / "Zoo/medium/drawing.png"));
    // A close-up that is the upright file itself is the file, byte for byte.
    EXPECT_EQ(readFile(output / "pictures/harbour.jpg"), readFile(source / "harbour.jpg"));

    // Turned upright: the stored picture's left column (red 0) is its top row once shown.
    vips::VImage upright = vips::VImage::new_from_file((output / "Zoo/pictures/turned.jpg").c_str());
    const std::vector<double> topLeft = upright.getpoint(2, 2);
    const std::vector<double> topRight = upright.getpoint(upright.width() - 3, 2);
    EXPECT_LT(topLeft[0], 30.0);
    EXPECT_LT(topRight[0], 30.0);
    EXPECT_GT(upright.getpoint(2, upright.height() - 3)[0], 220.0);
}

TEST_F(PublisherTest, ASecondRunWithNothingChangedWritesNothing) {
    publish();
    const auto before = outputFiles();
    const PublishSummary again = publish();
    EXPECT_EQ(again.processed, 0u);
    EXPECT_EQ(again.pictures, 5u);
    EXPECT_EQ(again.screensWritten, 0u);
    EXPECT_EQ(again.removed, 0u);
    EXPECT_EQ(listener.toProcess, 0u);
    EXPECT_EQ(outputFiles(), before);
}

TEST_F(PublisherTest, IncrementalRunsFollowTouchedDeletedAndAddedPictures) {
    publish();
    const auto first = outputFiles();

    // Touched: processed again; the screens come out the same and are not rewritten.
    fs::last_write_time(source / "harbour.jpg",
                        fs::last_write_time(source / "harbour.jpg") + std::chrono::seconds(5));
    PublishSummary touched = publish();
    EXPECT_EQ(touched.processed, 1u);
    EXPECT_EQ(listener.done.at(0).first, "harbour.jpg");
    EXPECT_EQ(touched.screensWritten, 0u);
    EXPECT_EQ(outputFiles().at("index.json"), first.at("index.json"));

    // Deleted: its files and its screen go, its folder's screen and its neighbours' change.
    fs::remove(source / "Zoo" / "lion.jpg");
    PublishSummary deleted = publish();
    EXPECT_EQ(deleted.processed, 0u);
    EXPECT_EQ(deleted.pictures, 4u);
    for (const char* gone : {"Zoo/thumbnails/lion.jpg", "Zoo/highlights/lion.jpg", "Zoo/pictures/lion.jpg",
                             "Zoo/medium/lion.jpg", "Zoo/screens/lion.json"}) {
        EXPECT_FALSE(fs::exists(output / gone)) << gone;
    }
    EXPECT_GE(deleted.removed, 4u);
    const auto afterDelete = outputFiles();
    EXPECT_NE(afterDelete.at("Zoo/index.json"), first.at("Zoo/index.json"));
    EXPECT_EQ(afterDelete.at("index.json"), first.at("index.json"));
    EXPECT_EQ(afterDelete.at("Zoo/Big-cats/index.json"), first.at("Zoo/Big-cats/index.json"));

    // Added: only it is processed.
    makePicture(source / "Zoo" / "Big cats" / "cheetah.jpg", 500, 300, Kind::Jpeg);
    PublishSummary added = publish();
    EXPECT_EQ(added.processed, 1u);
    EXPECT_EQ(added.pictures, 5u);
    EXPECT_TRUE(fs::exists(output / "Zoo/Big-cats/screens/cheetah.json"));
    EXPECT_EQ(followLinks().size(), 8u);

    // A whole folder removed: its screens go, and with them the folders left empty.
    fs::remove_all(source / "Zoo" / "Big cats");
    publish();
    EXPECT_FALSE(fs::exists(output / "Zoo/Big-cats"));
    EXPECT_EQ(followLinks().size(), 5u);
}

// Every file under the output folder, the run's own state included, with its inode: a file
// written again is renamed into place, so it has another one.
std::map<std::string, std::uintmax_t> inodesUnder(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> inodes;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat information {};
        if (entry.is_regular_file() && ::stat(entry.path().c_str(), &information) == 0) {
            inodes[fs::relative(entry.path(), folder).generic_string()] = information.st_ino;
        }
    }
    return inodes;
}

TEST_F(PublisherTest, OneChangedPictureRewritesOnlyItsOwnFoldersScreensAndState) {
    publish();
    const auto before = inodesUnder(output);
    // New pixels and another size: the picture, its folder's screen and its neighbours' change.
    makePicture(source / "Zoo" / "lion.jpg", 800, 700, Kind::Jpeg);
    const PublishSummary changed = publish();
    EXPECT_EQ(changed.processed, 1u);
    const auto after = inodesUnder(output);
    size_t zooStates = 0;
    for (const auto& [file, inode] : before) {
        ASSERT_TRUE(after.count(file)) << file;
        const bool zoo = file.rfind("Zoo/", 0) == 0 && file.rfind("Zoo/Big-cats/", 0) != 0;
        if (file.rfind(".velnorzui-publish/folders/", 0) == 0) {
            // Only the state of the changed picture's own folder is written again.
            zooStates += after.at(file) != inode ? 1 : 0;
        } else if (!zoo) {
            EXPECT_EQ(after.at(file), inode) << file << " was written again";
        }
    }
    EXPECT_EQ(zooStates, 1u);
    EXPECT_EQ(after.at(".velnorzui-publish/state.json"), before.at(".velnorzui-publish/state.json"));
    EXPECT_NE(after.at("Zoo/index.json"), before.at("Zoo/index.json"));
    EXPECT_NE(after.at("Zoo/screens/lion.json"), before.at("Zoo/screens/lion.json"));
    EXPECT_EQ(followLinks().size(), 8u);
}

TEST_F(PublisherTest, PictureScreensOfAnUnchangedFolderAreMadeAgainWhenGoneOrWhenTheirLinksChange) {
    publish();
    const std::string screen = readFile(output / "Zoo/screens/lion.json");
    fs::remove(output / "Zoo/screens/lion.json");
    EXPECT_EQ(publish().processed, 0u);
    EXPECT_EQ(readFile(output / "Zoo/screens/lion.json"), screen);

    // Another base URL: every screen links differently, the picture screens of unchanged folders
    // among them.
    const PublishSummary relinked = publish("http://127.0.0.1:8080/site");
    EXPECT_EQ(relinked.processed, 0u);
    EXPECT_EQ(relinked.screensUnchanged, 0u);
    EXPECT_NE(readFile(output / "Zoo/screens/lion.json").find("http://127.0.0.1:8080/site/"),
              std::string::npos);
    EXPECT_EQ(followLinks("http://127.0.0.1:8080/site").size(), 8u);
}

TEST_F(PublisherTest, FilesTheRunDidNotWriteAreLeftAlone) {
    publish();
    writeFile(output / "robots.txt", "User-agent: *\n");
    writeFile(output / "Zoo" / "thumbnails" / "mine.jpg", "mine");
    fs::remove_all(source / "Zoo");
    publish();
    EXPECT_TRUE(fs::exists(output / "robots.txt"));
    EXPECT_TRUE(fs::exists(output / "Zoo/thumbnails/mine.jpg"));
    EXPECT_FALSE(fs::exists(output / "Zoo/index.json"));
}

TEST_F(PublisherTest, BadFilesAreReportedAndSkippedWithoutStoppingTheRun) {
    const std::string photo = readFile(source / "harbour.jpg");
    writeFile(source / "truncated.jpg", photo.substr(0, photo.size() / 3));
    writeFile(source / "text.jpg", "this is not a picture");
    writeFile(source / "empty.png", "");
    writeFile(source / "notes.txt", "shopping list");
    // A GIF by its bytes, whatever its name says.
    writeFile(source / "animation.png", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));

    const PublishSummary summary = publish();
    EXPECT_EQ(summary.pictures, 5u);
    std::map<std::string, std::string> skipped;
    for (const SkippedEntry& entry : summary.skipped) {
        skipped[entry.source] = entry.reason;
    }
    EXPECT_EQ(skipped.size(), 5u);
    for (const char* name : {"truncated.jpg", "text.jpg", "empty.png", "notes.txt", "animation.png"}) {
        EXPECT_FALSE(skipped[name].empty()) << name;
        const std::string stem = fs::path(name).stem().string();
        EXPECT_FALSE(fs::exists(output / "thumbnails" / (stem + ".jpg"))) << name;
        EXPECT_FALSE(fs::exists(output / "thumbnails" / (stem + ".png"))) << name;
        EXPECT_FALSE(fs::exists(output / "screens" / (stem + ".json"))) << name;
    }
    EXPECT_EQ(followLinks().size(), 8u);
}

TEST_F(PublisherTest, NothingIsWrittenOutsideTheOutputFolder) {
    const fs::path outside = fs::path(scratch.path()) / "outside";
    fs::create_directories(outside);
    fs::create_directories(output / "Zoo");
    // Links planted in the output folder before the run, towards a folder the run must not touch.
    fs::create_directory_symlink(outside, output / "thumbnails");
    fs::create_directory_symlink(outside, output / "Zoo" / "screens");

    const PublishSummary summary = publish();
    EXPECT_TRUE(fs::is_empty(outside));
    std::set<std::string> skipped;
    for (const SkippedEntry& entry : summary.skipped) {
        skipped.insert(entry.source);
    }
    EXPECT_EQ(skipped.count("harbour.jpg"), 1u);
    EXPECT_EQ(skipped.count("Zoo/screens/lion.json"), 1u);
}

TEST_F(PublisherTest, RefusesAnOutputFolderInsideTheSource) {
    PublishOptions options;
    options.source = source;
    options.output = source / "site";
    const PublishSummary summary = publishSite(options, listener);
    EXPECT_FALSE(summary.ok);
    EXPECT_NE(summary.error.find("must not"), std::string::npos);
    EXPECT_FALSE(fs::exists(source / "site"));
}

// [SECTION] Tile pyramids

class TiledPictureTest : public ::testing::Test {
  protected:
    testsupport::TemporaryDirectory scratch;
    fs::path source = fs::path(scratch.path()) / "scans";
    fs::path output = fs::path(scratch.path()) / "site";
    static constexpr int kWidth = 4700;
    static constexpr int kHeight = 2300;

    void SetUp() override {
        makePicture(source / "map.png", kWidth, kHeight, Kind::Png);
        PublishOptions options;
        options.source = source;
        options.output = output;
        RecordingListener listener;
        const PublishSummary summary = publishSite(options, listener);
        ASSERT_TRUE(summary.ok) << summary.error;
        ASSERT_EQ(summary.pictures, 1u);
    }
};

// The Deep Zoom description's attributes, read plainly (the file is ours and small).
std::string attributeOf(const std::string& xml, const std::string& name) {
    const size_t at = xml.find(name + "=\"");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + name.size() + 2;
    return xml.substr(start, xml.find('"', start) - start);
}

TEST_F(TiledPictureTest, TheBigPictureIsOneDeepZoomPyramidWithItsOwnPixels) {
    const std::string dzi = readFile(output / "pyramids/map.dzi");
    EXPECT_EQ(attributeOf(dzi, "Width"), std::to_string(kWidth));
    EXPECT_EQ(attributeOf(dzi, "Height"), std::to_string(kHeight));
    EXPECT_EQ(attributeOf(dzi, "TileSize"), std::to_string(kTileSize));
    EXPECT_EQ(attributeOf(dzi, "Overlap"), std::to_string(kTileOverlap));
    EXPECT_EQ(attributeOf(dzi, "Format"), "png");

    // Level 13 is the full size (2^13 >= 4700 > 2^12), cut into 10 x 5 tiles; level 0 is one pixel.
    const fs::path tiles = output / "pyramids/map_files";
    EXPECT_TRUE(fs::exists(tiles / "13/9_4.png"));
    EXPECT_FALSE(fs::exists(tiles / "13/10_0.png"));
    EXPECT_FALSE(fs::exists(tiles / "14"));
    EXPECT_EQ(pictureFacts(tiles / "0/0_0.png").width, 1);
    // Nothing but tiles: no file of the source's metadata.
    for (const auto& entry : fs::recursive_directory_iterator(tiles)) {
        EXPECT_TRUE(entry.is_directory() || entry.path().extension() == ".png") << entry.path();
    }
    // An inner tile has its overlap on each side; a full-size tile is the source's own pixels.
    const int x = 3 * kTileSize - kTileOverlap;
    const int y = 2 * kTileSize - kTileOverlap;
    const int side = kTileSize + 2 * kTileOverlap;
    vips::VImage tile = vips::VImage::new_from_file((tiles / "13/3_2.png").c_str());
    ASSERT_EQ(tile.width(), side);
    ASSERT_EQ(tile.height(), side);
    const vips::VImage expected = gradient(kWidth, kHeight, false).extract_area(x, y, side, side);
    EXPECT_EQ((tile.extract_band(0, vips::VImage::option()->set("n", 3)) - expected).abs().max(), 0.0);

    // The folder screen still shows the thumbnail, the close-up is still published.
    EXPECT_TRUE(fs::exists(output / "thumbnails/map.png"));
    EXPECT_TRUE(fs::exists(output / "pictures/map.png"));
}

TEST_F(TiledPictureTest, ThePicturesScreenIsOnePyramidWidgetAndAFewKilobytes) {
    const std::string text = readFile(output / "screens/map.json");
    EXPECT_LT(text.size(), 4096u);
    const rapidjson::Document screen = readDocument(output / "screens/map.json");
    const auto pyramids = widgetsOfType(screen, "pyramid");
    ASSERT_EQ(pyramids.size(), 1u);
    const rapidjson::Value& pyramid = *pyramids[0];
    EXPECT_STREQ(pyramid["source"].GetString(), "../pyramids/map.dzi");
    // Its size is the full picture's times its scale: it fills the picture's box on the screen.
    const double width = kWidth * pyramid["scale"].GetDouble();
    const double height = kHeight * pyramid["scale"].GetDouble();
    EXPECT_NEAR(std::max(width / 660.0, height / 420.0), 1.0, 1e-4);
    EXPECT_NEAR(pyramid["x"].GetDouble(), 480.0, 1e-6);
    EXPECT_NEAR(pyramid["y"].GetDouble(), 300.0, 1e-6);
    EXPECT_TRUE(widgetsOfType(screen, "image").empty());

    // A second run keeps the pyramid; the picture gone, every file of it goes.
    RecordingListener listener;
    PublishOptions options;
    options.source = source;
    options.output = output;
    EXPECT_EQ(publishSite(options, listener).processed, 0u);
    fs::remove(source / "map.png");
    const PublishSummary gone = publishSite(options, listener);
    EXPECT_TRUE(gone.ok);
    EXPECT_FALSE(fs::exists(output / "pyramids"));
    EXPECT_GT(gone.removed, 60u);
}

}  // namespace
