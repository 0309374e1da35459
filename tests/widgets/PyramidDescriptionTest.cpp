/*
 * Checks how a picture pyramid's description, IIIF JSON or Deep Zoom XML, becomes levels and tile
 * locations, and which level and tiles a view then needs. Small builders write the description
 * text, readPyramidDescription turns it into either a description or a problem in words, and the
 * tests query the result. Levels are indexed from the full resolution, index 0, towards coarser
 * ones. The expected numbers follow from the builders' default picture and tile sizes, so changing
 * a default means working them out again.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "widgets/PyramidDescription.h"
#include "widgets/PyramidView.h"

namespace {

using velnorzui::widgets::levelForZoom;
using velnorzui::widgets::PixelRect;
using velnorzui::widgets::PyramidDescription;
using velnorzui::widgets::PyramidLayout;
using velnorzui::widgets::readPyramidDescription;
using velnorzui::widgets::TileRange;
using velnorzui::widgets::tilesMeeting;

// Descriptions as `vips dzsave` writes them for a 3001 x 2001 picture cut into 256-pixel tiles.
std::string iiif2(const std::string& tiles = R"([{"scaleFactors":[1,2,4,8],"width":256}])",
                  const std::string& size = R"("width":3001,"height":2001)") {
    // Both arguments are pasted in as raw JSON, which lets a refusal row replace one part with
    // something malformed and keep the rest valid.
    return R"({"@context":"http://iiif.io/api/image/2/context.json","@id":"http://h/y/odd",)"
           R"("profile":["http://iiif.io/api/image/2/level0.json",{"formats":["jpg"],"qualities":["default"]}],)"
           R"("protocol":"http://iiif.io/api/image","tiles":)" +
           tiles + "," + size + "}";
}

std::string iiif3(const std::string& id = "http://h/y/odd3") {
    // The same picture and tiles as iiif2, but with the id under "id" instead of "@id" and the
    // version 3 context, so the two readings can be compared tile by tile.
    return R"({"@context":"http://iiif.io/api/image/3/context.json","id":")" + id +
           R"(","type":"ImageService3","profile":"level0","protocol":"http://iiif.io/api/image",)"
           R"("tiles":[{"scaleFactors":[1,2,4,8],"width":256}],"width":3001,"height":2001})";
}

std::string deepZoom(const std::string& image = R"(Format="jpeg" Overlap="1" TileSize="254")",
                     const std::string& size = R"(Height="500" Width="700")") {
    // Line breaks and indentation sit inside and between the tags, and Height precedes Width, so
    // reading may depend on neither layout nor attribute order.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Image "
           "xmlns=\"http://schemas.microsoft.com/deepzoom/2008\"\n  " +
           image + "\n  >\n  <Size \n    " + size + "\n  />\n</Image>\n";
}

// --- Reading what vips writes ---------------------------------------------------------------------

TEST(PyramidDescriptionTest, IiifTwoAndThreeNameTilesAsVipsWritesThem) {
    const auto two = readPyramidDescription(iiif2(), "http://h/y/odd/info.json");
    ASSERT_TRUE(two.description) << two.problem;
    EXPECT_EQ(two.description->layout, PyramidLayout::Iiif2);
    ASSERT_EQ(two.description->levels.size(), 4u);
    EXPECT_EQ(two.description->levels[3].downscale, 8);
    // Sizes round up: 3001 / 2 gives 1501 pixels, and 1501 / 256 gives 6 columns, the last one
    // partly filled.
    EXPECT_EQ(two.description->levels[1].columns, 6);
    // Paths vips wrote for this picture (level 0 static tiles).
    EXPECT_EQ(two.description->tileLocation(1, 5, 0), "http://h/y/odd/2560,0,441,512/221,/0/default.jpg");
    // A tile at downscale 8 spans 256 * 8 = 2048 picture pixels, so column 1 starts at 2048 and
    // keeps 3001 - 2048 = 953 of them, drawn 953 / 8 = 119.1, rounded up to 120 wide. Version 2
    // names the width alone, "120,".
    EXPECT_EQ(two.description->tileLocation(3, 1, 0), "http://h/y/odd/2048,0,953,2001/120,/0/default.jpg");
    EXPECT_EQ(two.description->tileLocation(0, 0, 0), "http://h/y/odd/0,0,256,256/256,/0/default.jpg");

    const auto three = readPyramidDescription(iiif3(), "http://h/y/odd3/info.json");
    ASSERT_TRUE(three.description) << three.problem;
    EXPECT_EQ(three.description->layout, PyramidLayout::Iiif3);
    // Version 3 names the height too. Row 3 starts at 3 * 512 = 1536, leaving 2001 - 1536 = 465
    // picture pixels, which halve to 232.5 and round up to 233.
    EXPECT_EQ(three.description->tileLocation(1, 5, 3),
              "http://h/y/odd3/2560,1536,441,465/221,233/0/default.jpg");
    EXPECT_EQ(three.description->tileLocation(3, 1, 0),
              "http://h/y/odd3/2048,0,953,2001/120,251/0/default.jpg");
    EXPECT_EQ(three.description->tileLocation(0, 10, 7),
              "http://h/y/odd3/2560,1792,256,209/256,209/0/default.jpg");
}

TEST(PyramidDescriptionTest, DeepZoomLevelsStopAtTheFirstSingleTileAndTilesLieBesideTheDescription) {
    const auto reading = readPyramidDescription(deepZoom(), "http://h/pictures/dz.dzi");
    ASSERT_TRUE(reading.description) << reading.problem;
    const PyramidDescription& description = *reading.description;
    EXPECT_EQ(description.overlap, 1);
    // 700 x 500: level 10 is the full size, level 8 (175 x 125) the first of one tile.
    ASSERT_EQ(description.levels.size(), 3u);
    // The index counts down from the full size while number keeps Deep Zoom's own level, which
    // names the folder: 10 because 2^10 = 1024 is the first power of two to hold 700.
    EXPECT_EQ(description.levels[0].number, 10);
    EXPECT_EQ(description.levels[2].number, 8);
    EXPECT_EQ(description.levels[1].width, 350);
    EXPECT_EQ(description.tileLocation(0, 2, 1), "http://h/pictures/dz_files/10/2_1.jpeg");
    // Overlap on inner edges only; the last column is cut at the picture's edge.
    const auto first = description.tileExtent(0, 0, 0);
    // 254 pixels of its own plus 1 of overlap on the right; the left edge is the picture's and
    // gets none.
    EXPECT_DOUBLE_EQ(first.width, 255.0);
    const auto last = description.tileExtent(0, 2, 1);
    // Column 2 starts at 2 * 254 = 508, less 1 for the overlap with column 1.
    EXPECT_DOUBLE_EQ(last.x, 507.0);
    EXPECT_DOUBLE_EQ(last.x + last.width, 700.0);
    EXPECT_DOUBLE_EQ(last.y + last.height, 500.0);
    // Level 9 is 350 x 250 and maps onto the whole picture.
    const auto coarse = description.tileExtent(1, 1, 0);
    // Extents are in full-size pixels whatever the level: column 1 starts at 254 - 1 = 253 on
    // level 9, doubled to 506.
    EXPECT_DOUBLE_EQ(coarse.x, 253.0 * 2.0);
    EXPECT_DOUBLE_EQ(coarse.x + coarse.width, 700.0);
}

// --- Refusals -----------------------------------------------------------------------------------

struct BadDescription {
    // Becomes the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    std::string text;
    // A fragment of the expected problem, enough to show that the text was refused for the
    // intended reason and not for another.
    const char* problemMentions;
};

class RefusedDescriptionTest : public ::testing::TestWithParam<BadDescription> {};

TEST_P(RefusedDescriptionTest, IsRefusedWithAReason) {
    // The Deep Zoom rows go in under this .json path as well, so the kind of description has to be
    // told from the text.
    const auto reading = readPyramidDescription(GetParam().text, "data/p/info.json");
    EXPECT_FALSE(reading.description);
    EXPECT_NE(reading.problem.find(GetParam().problemMentions), std::string::npos) << reading.problem;
}

// Scale factors must double from 1 without gap or repeat. The coarsest level may still hold
// several tiles: [1,2,4,8] ends in 2 x 1 and is accepted, while [1] alone leaves 12 x 8 and is
// refused. HugeWidth also has only that one level, so its size must be reported first. An Overlap
// of 200 is refused although it is below the TileSize of 254.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedDescriptionTest,
    ::testing::Values(
        BadDescription{"NotADescription", "hello", "neither"},
        BadDescription{"JsonOfAnotherKind", R"({"width":10,"height":10})", "neither"},
        BadDescription{"BrokenJson", R"({"@id":"http://h/x",)", "not a JSON object"},
        BadDescription{"NoId", R"({"@context":"http://iiif.io/api/image/2/context.json","width":1})",
                       "no \"id\""},
        BadDescription{"HugeWidth",
                       iiif2(R"([{"scaleFactors":[1],"width":256}])", R"("width":2000000,"height":10)"),
                       "too large"},
        BadDescription{"ZeroHeight",
                       iiif2(R"([{"scaleFactors":[1],"width":256}])", R"("width":100,"height":0)"),
                       "no pixels"},
        BadDescription{"NegativeWidth",
                       iiif2(R"([{"scaleFactors":[1],"width":256}])", R"("width":-5,"height":10)"),
                       "\"width\""},
        BadDescription{"FractionalWidth",
                       iiif2(R"([{"scaleFactors":[1],"width":256}])", R"("width":10.5,"height":10)"),
                       "\"width\""},
        BadDescription{"NoTiles", iiif2("[]"), "no tiles"},
        BadDescription{"TilesNotAnArray", iiif2("{}"), "no tiles"},
        BadDescription{"ZeroTileWidth", iiif2(R"([{"scaleFactors":[1,2,4,8],"width":0}])"), "no pixels"},
        BadDescription{"TinyTiles", iiif2(R"([{"scaleFactors":[1,2,4,8],"width":2}])"), "out of bounds"},
        BadDescription{"NoScaleFactors", iiif2(R"([{"scaleFactors":[],"width":256}])"), "scaleFactors"},
        BadDescription{"ScaleFactorZero", iiif2(R"([{"scaleFactors":[0,1],"width":256}])"), "whole number"},
        BadDescription{"LevelsWithAGap", iiif2(R"([{"scaleFactors":[1,2,8],"width":256}])"), "do not add up"},
        BadDescription{"NoFullResolution", iiif2(R"([{"scaleFactors":[2,4,8],"width":256}])"),
                       "do not add up"},
        BadDescription{"RepeatedLevel", iiif2(R"([{"scaleFactors":[1,2,2,4],"width":256}])"),
                       "do not add up"},
        BadDescription{"NoOverview", iiif2(R"([{"scaleFactors":[1],"width":256}])"), "overview"},
        BadDescription{"DeepZoomWithoutSize", "<Image TileSize=\"254\" Overlap=\"1\" Format=\"jpg\"/>",
                       "<Size>"},
        BadDescription{
            "DeepZoomHuge",
            deepZoom(R"(Format="jpg" Overlap="1" TileSize="254")", R"(Height="5" Width="99999999")"),
            "too large"},
        BadDescription{"DeepZoomZeroTileSize", deepZoom(R"(Format="jpg" Overlap="0" TileSize="0")"),
                       "no pixels"},
        BadDescription{"DeepZoomOverlapAsLargeAsTiles",
                       deepZoom(R"(Format="jpg" Overlap="200" TileSize="254")"), "Overlap"},
        BadDescription{"DeepZoomSignedNumber",
                       deepZoom(R"(Format="jpg" Overlap="1" TileSize="254")", R"(Height="-500" Width="700")"),
                       "Width and Height"},
        BadDescription{"DeepZoomOtherFormat", deepZoom(R"(Format="tiff" Overlap="1" TileSize="254")"),
                       "Format"}),
    [](const ::testing::TestParamInfo<BadDescription>& param) { return std::string(param.param.name); });

// --- What a view needs ----------------------------------------------------------------------------

TEST(PyramidViewTest, TheLevelNearestTheZoomIsChosenWithinTheLevelsThereAre) {
    const auto reading = readPyramidDescription(iiif3(), "http://h/odd3/info.json");
    ASSERT_TRUE(reading.description);
    struct Case {
        double windowPixelsPerPixel;
        std::size_t level;
    };
    // The expected levels match log2(1 / zoom) rounded and then clamped to 0..3: 0.75 gives 0.42,
    // level 0, and 0.3 gives 1.74, level 2. Zoom 8 clamps to the finest level, and 0, which has no
    // finite logarithm, must give the coarsest.
    for (const Case& c : {Case{8.0, 0}, Case{1.0, 0}, Case{0.75, 0}, Case{0.5, 1}, Case{0.3, 2},
                          Case{0.125, 3}, Case{0.001, 3}, Case{0.0, 3}}) {
        EXPECT_EQ(levelForZoom(*reading.description, c.windowPixelsPerPixel), c.level)
            << "at " << c.windowPixelsPerPixel;
    }
}

TEST(PyramidViewTest, TilesMeetingAViewAreClippedToThePicture) {
    const auto reading = readPyramidDescription(iiif3(), "http://h/odd3/info.json");
    ASSERT_TRUE(reading.description);
    const PyramidDescription& description = *reading.description;
    struct Case {
        std::size_t level;
        PixelRect rect;
        TileRange expected;
    };
    // Rectangles are in full-size pixels at every level, and ranges read level, first column, end
    // column, first row, end row, with the ends exclusive. In the first case x runs from 300 to
    // 500, inside column 1 (256 to 512), and y from 10 to 260, which crosses into row 1. At level
    // 1 a tile spans 512, so 600 falls in column 1.
    const Case cases[] = {
        {0, {300.0, 10.0, 200.0, 250.0}, {0, 1, 2, 0, 2}},
        {0, {-1000.0, -1000.0, 99999.0, 99999.0}, {0, 0, 12, 0, 8}},
        {1, {600.0, 600.0, 10.0, 10.0}, {1, 1, 2, 1, 2}},
        {3, {0.0, 0.0, 3001.0, 2001.0}, {3, 0, 2, 0, 1}},
        {0, {4000.0, 0.0, 100.0, 100.0}, {0, 12, 12, 0, 1}},
    };
    for (const Case& c : cases) {
        const TileRange range = tilesMeeting(description, c.level, c.rect);
        // Empty ranges count as equal wherever they lie, so the view right of the picture does not
        // pin down which empty columns come back.
        EXPECT_TRUE(range == c.expected || (range.empty() && c.expected.empty()))
            << "level " << c.level << " columns " << range.column0 << "-" << range.column1 << " rows "
            << range.row0 << "-" << range.row1;
    }
}

}  // namespace
