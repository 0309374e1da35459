#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/image/DecodePool.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "screens/DocumentReport.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"
#include "widgets/Pyramid.h"

namespace {

using velnorzui::buildScreen;
using velnorzui::Navigate2D;
using velnorzui::widgets::Pyramid;

// A Deep Zoom pyramid of a 1000 x 600 picture in 256-pixel tiles, without overlap, in the data
// folder: level 10 (4 x 3 tiles), level 9 (500 x 300, 2 x 2) and level 8 (250 x 150, one tile, the
// overview). The picture is centred on the canvas origin at scale 1.
class PyramidTest : public testsupport::HeadlessDirectorTest {
  protected:
    static constexpr int kFull = 0;
    static constexpr int kHalf = 1;
    static constexpr int kOverview = 2;

    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        resources.emplace();
        resources->writeDataText("big.dzi",
                                 R"(<?xml version="1.0"?><Image TileSize="256" Overlap="0" Format="png")"
                                 R"( xmlns="http://schemas.microsoft.com/deepzoom/2008"><Size Width="1000")"
                                 R"( Height="600"/></Image>)");
        writeLevel(10, 1000, 600);
        writeLevel(9, 500, 300);
        writeLevel(8, 250, 150);
    }
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }

    void writeLevel(int number, int width, int height) {
        for (int row = 0; row * 256 < height; ++row) {
            for (int column = 0; column * 256 < width; ++column) {
                const int tileWidth = std::min(256, width - column * 256);
                const int tileHeight = std::min(256, height - row * 256);
                resources->writeDataImage("big_files/" + std::to_string(number) + "/" +
                                              std::to_string(column) + "_" + std::to_string(row) + ".png",
                                          tileWidth, tileHeight, static_cast<std::uint8_t>(number * 20), 0,
                                          0);
            }
        }
    }

    // The pyramid on a running screen showing `view` (canvas units).
    Pyramid* build(const std::string& source, const std::string& view) {
        const std::string text = R"({"viewport":)" + view + R"(,"widgets":[{"widget":"pyramid","source":")" +
                                 source + R"(","x":0,"y":0}]})";
        scene = buildScreen(text.c_str(), false);
        director()->runWithScene(scene);
        stepFrames(1);
        return scene->registeredWidgets.size() == 1 ? dynamic_cast<Pyramid*>(scene->registeredWidgets[0])
                                                    : nullptr;
    }

    // Steps frames, letting the decoders finish in between, until `done` holds.
    bool settle(const std::function<bool()>& done) {
        for (int round = 0; round < 100 && !done(); ++round) {
            engine::DecodePool::getInstance()->waitUntilDecoded();
            stepFrames(2);
        }
        return done();
    }

    void show(float x, float y, float width, float height) {
        scene->setViewRect(engine::Rect(x, y, width, height));
        stepFrames(1);
    }

    std::optional<testsupport::ScreenResources> resources;
    Navigate2D* scene = nullptr;
};

TEST_F(PyramidTest, OverviewComesFirstThenOnlyTheTilesInViewAtTheLevelTheZoomNeeds) {
    // Zoom 0.24: the picture is small in the window, the overview is the nearest level.
    Pyramid* pyramid = build("big.dzi", R"({"x":-2000,"y":-1500,"width":4000,"height":3000})");
    ASSERT_NE(pyramid, nullptr);
    ASSERT_NE(pyramid->description(), nullptr) << pyramid->problem();
    EXPECT_EQ(pyramid->getSubtreeBoundsInParent().size.width, 1000.0f);
    ASSERT_TRUE(settle([&] { return pyramid->hasArrivedTile(kOverview, 0, 0); }));
    EXPECT_EQ(pyramid->heldTileCount(), 1u);

    // Zoom 4 on the picture's top-left corner: one tile of the full resolution, over the overview.
    show(-500.0f, 100.0f, 240.0f, 160.0f);
    EXPECT_EQ(pyramid->wantedLevel(), static_cast<std::size_t>(kFull));
    ASSERT_TRUE(settle([&] { return pyramid->hasArrivedTile(kFull, 0, 0); }));
    EXPECT_EQ(pyramid->heldTileCount(), 2u);
    EXPECT_TRUE(pyramid->hasArrivedTile(kOverview, 0, 0));
    // Kept, but not drawn under the tile that covers the whole view.
    for (engine::Node* child : pyramid->getChildren()) {
        EXPECT_EQ(child->isVisible(), child->getLocalZOrder() != 0) << "z " << child->getLocalZOrder();
    }

    // To the bottom-right corner: the tiles there come, the one that left the view goes.
    show(300.0f, -300.0f, 200.0f, 133.0f);
    ASSERT_TRUE(
        settle([&] { return pyramid->hasArrivedTile(kFull, 3, 1) && pyramid->hasArrivedTile(kFull, 3, 2); }));
    EXPECT_FALSE(pyramid->hasArrivedTile(kFull, 0, 0));
    EXPECT_EQ(pyramid->heldTileCount(), 3u);

    // Far out again, the overview is the wanted level and is drawn.
    show(-2000.0f, -1500.0f, 4000.0f, 3000.0f);
    ASSERT_TRUE(settle([&] { return pyramid->heldTileCount() == 1u; }));
    ASSERT_EQ(pyramid->getChildrenCount(), 1u);
    EXPECT_TRUE(pyramid->getChildren()[0]->isVisible());
}

TEST_F(PyramidTest, FinerTilesStayUntilTheWantedLevelCoversThemAndAreDrawnAboveCoarserOnes) {
    Pyramid* pyramid = build("big.dzi", R"({"x":-500,"y":100,"width":240,"height":160})");
    ASSERT_NE(pyramid, nullptr);
    ASSERT_TRUE(settle(
        [&] { return pyramid->hasArrivedTile(kFull, 0, 0) && pyramid->hasArrivedTile(kOverview, 0, 0); }));
    // Zoom 0.5 over the whole picture: the half level's four tiles replace the full resolution's.
    show(-960.0f, -640.0f, 1920.0f, 1280.0f);
    EXPECT_EQ(pyramid->wantedLevel(), static_cast<std::size_t>(kHalf));
    ASSERT_TRUE(settle([&] { return pyramid->arrivedTileCount() == 5u; }));
    EXPECT_FALSE(pyramid->hasArrivedTile(kFull, 0, 0));
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            EXPECT_TRUE(pyramid->hasArrivedTile(kHalf, column, row)) << column << "," << row;
        }
    }
    // The tiles cover the picture exactly, edge tiles stretched over their place.
    engine::Rect covered;
    bool first = true;
    for (engine::Node* child : pyramid->getChildren()) {
        if (child->getLocalZOrder() == kOverview - kHalf) {
            covered = first ? child->getBoundingBox() : covered.unionWithRect(child->getBoundingBox());
            first = false;
        } else {
            EXPECT_EQ(child->getLocalZOrder(), 0) << "only the overview draws below";
        }
    }
    EXPECT_FLOAT_EQ(covered.getMinX(), -500.0f);
    EXPECT_FLOAT_EQ(covered.getMaxX(), 500.0f);
    EXPECT_FLOAT_EQ(covered.getMinY(), -300.0f);
    EXPECT_FLOAT_EQ(covered.getMaxY(), 300.0f);
}

// Descriptions whose tiles would be read from outside the data folder load nothing.
TEST_F(PyramidTest, TilesOutsideTheDataFolderOrHttpAreRefusedAndNothingIsLoaded) {
    struct Case {
        const char* id;
        const char* mentions;
    };
    const std::string rest =
        R"(","profile":"level0","tiles":[{"scaleFactors":[1,2],"width":256}],"width":400,"height":300})";
    for (const Case& c : {Case{"file:///etc", "neither in the data folder"},
                          Case{"../../..", "outside the data folder"}, Case{"gopher://h/p", "neither"}}) {
        resources->writeDataText(
            "p/info.json",
            R"({"@context":"http://iiif.io/api/image/3/context.json","id":")" + std::string(c.id) + rest);
        Pyramid* pyramid = build("p/info.json", R"({"x":-500,"y":-300,"width":1000,"height":600})");
        ASSERT_NE(pyramid, nullptr);
        EXPECT_EQ(pyramid->description(), nullptr) << c.id;
        EXPECT_NE(pyramid->problem().find(c.mentions), std::string::npos) << pyramid->problem();
        stepFrames(2);
        EXPECT_EQ(pyramid->heldTileCount(), 0u);
        EXPECT_EQ(pyramid->getChildrenCount(), 0u);
    }
}

TEST_F(PyramidTest, OnARemoteScreenTilesMustBeHttpOrHttps) {
    scene = buildScreen(
        R"({"widgets":[{"widget":"pyramid","source":"http://127.0.0.1:9/p/info.json","x":0,"y":0}]})", true);
    director()->runWithScene(scene);
    auto* pyramid = dynamic_cast<Pyramid*>(scene->registeredWidgets.at(0));
    ASSERT_NE(pyramid, nullptr);
    const std::string rest =
        R"(","profile":"level0","tiles":[{"scaleFactors":[1,2],"width":256}],"width":400,"height":300})";
    for (const char* id : {"file:///etc/p", "ftp://h/p"}) {
        pyramid->takeDescription(R"({"@context":"http://iiif.io/api/image/3/context.json","id":")" +
                                 std::string(id) + rest);
        EXPECT_EQ(pyramid->description(), nullptr) << id;
        EXPECT_NE(pyramid->problem().find("not at an http or https URL"), std::string::npos)
            << pyramid->problem();
        EXPECT_EQ(pyramid->heldTileCount(), 0u);
    }
    // A relative id is read from the description's URL.
    pyramid->takeDescription(R"({"@context":"http://iiif.io/api/image/3/context.json","id":"tiles)" + rest);
    ASSERT_NE(pyramid->description(), nullptr) << pyramid->problem();
    EXPECT_EQ(pyramid->description()->tileBase, "http://127.0.0.1:9/p/tiles");
}

TEST_F(PyramidTest, TheCheckerHearsWhyADescriptionIsRefused) {
    resources->writeDataText(
        "bad.dzi", R"(<Image TileSize="256" Overlap="0" Format="png"><Size Width="0" Height="5"/></Image>)");
    velnorzui::DocumentReport report;
    scene = buildScreen(R"({"widgets":[{"widget":"pyramid","source":"bad.dzi","x":0,"y":0,"sauce":1},)"
                        R"({"widget":"pyramid","source":"../outside.dzi","x":0,"y":0}]})",
                        false, &report);
    std::string all;
    for (const auto& finding : report.findings()) {
        all += finding.message + "\n";
    }
    EXPECT_NE(all.find("no pixels"), std::string::npos) << all;
    EXPECT_NE(all.find("\"sauce\""), std::string::npos) << all;
    EXPECT_NE(all.find("outside the data folder"), std::string::npos) << all;
}

}  // namespace

namespace {

// From its description until its first tiles are drawn the picture's place is marked with the soft
// fill; a picture whose tiles cannot be read keeps no mark.
TEST_F(PyramidTest, ASoftMarkCoversThePictureUntilItsFirstTilesCome) {
    resources->writeDataText("tileless.dzi",
                             R"(<?xml version="1.0"?><Image TileSize="256" Overlap="0" Format="png")"
                             R"( xmlns="http://schemas.microsoft.com/deepzoom/2008"><Size Width="800")"
                             R"( Height="400"/></Image>)");
    struct Case {
        const char* source;
        bool tilesCome;
    };
    for (const Case& c : {Case{"big.dzi", true}, Case{"tileless.dzi", false}}) {
        SCOPED_TRACE(c.source);
        // Looked at before any frame: the tiles are read off the main thread, the first ones
        // perhaps within the first frame.
        const std::string text =
            std::string(R"({"widgets":[{"widget":"pyramid","source":")") + c.source + R"(","x":0,"y":0}]})";
        scene = buildScreen(text.c_str(), false);
        ASSERT_EQ(scene->registeredWidgets.size(), 1u);
        auto* pyramid = dynamic_cast<Pyramid*>(scene->registeredWidgets[0]);
        ASSERT_NE(pyramid, nullptr);
        ASSERT_TRUE(pyramid->placeholder().isShown());
        const engine::Rect mark = pyramid->placeholder().layer()->getBoundingBox();
        const engine::Rect picture = pyramid->getDrawBounds();
        EXPECT_FLOAT_EQ(mark.origin.x, picture.origin.x);
        EXPECT_FLOAT_EQ(mark.origin.y, picture.origin.y);
        EXPECT_FLOAT_EQ(mark.size.width, picture.size.width);
        EXPECT_FLOAT_EQ(mark.size.height, picture.size.height);
        director()->pushScene(scene);
        ASSERT_TRUE(settle([&] { return !pyramid->placeholder().isShown(); }));
        EXPECT_EQ(pyramid->arrivedTileCount() > 0, c.tilesCome);
    }
}

}  // namespace

namespace {

// A pyramid named by a document elsewhere on disk reads its description and tiles in that
// document's folder, and its tiles may not leave it either.
TEST_F(PyramidTest, APyramidOfADocumentElsewhereReadsItsTilesInThatFolder) {
    namespace fs = std::filesystem;
    const fs::path site = fs::path(resources->root()) / "site";
    fs::create_directories(site / "pictures");
    fs::copy(fs::path(resources->root()) / "data" / "big.dzi", site / "pictures" / "big.dzi");
    fs::copy(fs::path(resources->root()) / "data" / "big_files", site / "pictures" / "big_files",
             fs::copy_options::recursive);
    const std::string text = R"({"widgets":[{"widget":"pyramid","source":"pictures/big.dzi","x":0,"y":0},)"
                             R"({"widget":"pyramid","source":"../data/big.dzi","x":0,"y":0}]})";
    scene = velnorzui::buildFileScreen(text.c_str(), site.string() + "/index.json");
    ASSERT_EQ(scene->registeredWidgets.size(), 1u) << "the pyramid past the folder is skipped";
    auto* pyramid = dynamic_cast<Pyramid*>(scene->registeredWidgets[0]);
    ASSERT_NE(pyramid, nullptr);
    ASSERT_NE(pyramid->description(), nullptr) << pyramid->problem();
    director()->pushScene(scene);
    ASSERT_TRUE(settle([&] { return pyramid->hasArrivedTile(kOverview, 0, 0); }));
}

}  // namespace
