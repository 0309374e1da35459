/*
 * Builds feeds with invented pictures, turns them into screen documents, parses the JSON and
 * measures the widgets found there. Nothing is drawn or fetched: sizes and addresses are plain
 * data, and the layout is judged by arithmetic on boxes. The y axis points up, so the top edge of
 * a box is y plus height, and the toolbar covers the upper end of the view. Jump and image widgets
 * are matched to feed.pictures by index, so their order in the document matters.
 */
#include "showcase/FeedDocuments.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace velnorzui::showcase;
using showcase_testing::Box;
using showcase_testing::toBox;
using showcase_testing::widgetsOfType;

constexpr double kWindowWidth = 960.0;
constexpr double kWindowHeight = 640.0;
constexpr double kLineHeight = 33.0;  // one line of the label font at scale 1

// The initialisers are positional and must follow the field order of the structs. The portrait
// thumbnail is 113 wide because 600 * 150 / 800 = 112.5, rounded up. Each address has its own path
// letter and picture id, so a mixed-up link shows as a mismatch.
FeedDescription syntheticFeed(size_t count) {
    FeedDescription feed{"r/test", "http://h:1/blank.png", {}};
    for (size_t index = 0; index < count; ++index) {
        std::string id = "p" + std::to_string(index);
        // Alternate landscape and portrait pictures, as a user's folder might hold.
        bool portrait = index % 2 == 1;
        feed.pictures.push_back({"Picture number " + std::to_string(index), portrait ? 113 : 200, 150,
                                 portrait ? 600 : 800, portrait ? 800 : 600, "http://h:1/t/" + id + ".png",
                                 "http://h:1/h/" + id + ".png", "http://h:1/f/" + id + ".png",
                                 "http://h:1/s/" + id + ".json"});
    }
    return feed;
}

rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    // EXPECT records a failure but lets the test go on with the returned document. That is why
    // other tests assert IsObject() before they read members.
    EXPECT_FALSE(document.HasParseError());
    return document;
}

// The counts include an empty feed, which must still give a viewport with the window's 3:2 shape,
// and odd numbers that leave a grid row unfilled.
TEST(FeedDocuments, TheGridFitsTheWindowAtTheInitialViewForAnyNumberOfPictures) {
    for (size_t count : {0u, 1u, 2u, 3u, 7u, 8u, 12u, 30u}) {
        SCOPED_TRACE(count);
        const FeedDescription feed = syntheticFeed(count);
        rapidjson::Document document = parse(buildFeedDocument(feed));
        Box viewport = toBox(document["viewport"]);
        Box limit = toBox(document["viewport_limit"]);
        EXPECT_NEAR(viewport.width / viewport.height, kWindowWidth / kWindowHeight, 1e-3);
        // Two opposite corners inside the limit are enough, since both boxes are aligned to the
        // axes.
        EXPECT_TRUE(limit.contains(viewport.x, viewport.y) &&
                    limit.contains(viewport.x + viewport.width, viewport.y + viewport.height));
        // 1.6 * 960 = 1536 units, so with up to 12 pictures the initial zoom is at least 960 /
        // 1536 = 0.625. Larger feeds may start further out.
        if (count > 0 && count <= 12) {
            EXPECT_LE(viewport.width, 1.6 * kWindowWidth) << "a small feed is readable without zooming";
        }

        auto jumps = widgetsOfType(document, "jump");
        auto images = widgetsOfType(document, "image");
        // Both sizes are asserted because the loop below indexes the two lists with the picture's
        // index.
        ASSERT_EQ(jumps.size(), count);
        ASSERT_EQ(images.size(), count);
        std::vector<Box> pictures;
        for (size_t index = 0; index < count; ++index) {
            const auto& jump = *jumps[index];
            const auto& picture = feed.pictures[index];
            double x = jump["x"].GetDouble();
            double y = jump["y"].GetDouble();
            // A jump's x and y are its centre. A 200 x 150 thumbnail centred at (0, 0) gives a box
            // from (-100, -75). Dividing by 2.0 keeps the half unit of the 113 wide ones.
            Box area{x - picture.thumbnailWidth / 2.0, y - picture.thumbnailHeight / 2.0,
                     static_cast<double>(picture.thumbnailWidth),
                     static_cast<double>(picture.thumbnailHeight)};
            EXPECT_TRUE(viewport.contains(area.x, area.y) &&
                        viewport.contains(area.x + area.width, area.y + area.height))
                << "picture " << index << " lies inside the initial view";
            for (const Box& other : pictures) {
                // Boxes are apart when a gap separates them on at least one axis; shared edges
                // also pass. Checking against the earlier pictures covers each pair once.
                bool apart = area.x + area.width <= other.x || other.x + other.width <= area.x ||
                             area.y + area.height <= other.y || other.y + other.height <= area.y;
                EXPECT_TRUE(apart) << "picture " << index << " overlaps another";
            }
            pictures.push_back(area);

            // Gliding onto a picture shows all of it, and at that zoom the full picture is the level chosen.
            Box target = toBox(jump["target_view"]);
            EXPECT_TRUE(target.contains(area.x, area.y) &&
                        target.contains(area.x + area.width, area.y + area.height));
            EXPECT_NEAR(target.width / target.height, kWindowWidth / kWindowHeight, 1e-3);
            // The smaller ratio is the zoom at which the whole target fits the window: a 240 x 160
            // target gives 4 on both axes.
            double zoom = std::min(kWindowWidth / target.width, kWindowHeight / target.height);
            const auto& levels = (*images[index])["images"];
            double overview = levels[0]["target_scale"].GetDouble();
            double closeUp = levels[1]["target_scale"].GetDouble();
            // The level whose target_scale is nearest to the zoom counts as chosen. At zoom 4,
            // scales 1 and 3 would pass, as 1 is less than 3.
            EXPECT_LT(std::abs(closeUp - zoom), std::abs(overview - zoom)) << "picture " << index;
            EXPECT_STREQ(levels[0]["image_path"].GetString(), "http://h:1/blank.png");
            EXPECT_EQ(std::string(levels[1]["image_path"].GetString()), picture.fullUrl);
        }
        // Fitted into the window, the top 64 points of the initial view lie under the toolbar.
        const double toolbarEdge = viewport.y + viewport.height * (1.0 - 64.0 / kWindowHeight);
        for (const Box& area : pictures) {
            EXPECT_LE(area.y + area.height, toolbarEdge);
        }
        for (const auto* label : widgetsOfType(document, "label")) {
            EXPECT_TRUE(viewport.contains((*label)["x"].GetDouble(), (*label)["y"].GetDouble()));
            // A label's y is taken as the bottom of a single line, so at scale 2 the text reaches
            // 66 units above it.
            EXPECT_LE((*label)["y"].GetDouble() + kLineHeight * (*label)["scale"].GetDouble(), toolbarEdge)
                << (*label)["text"].GetString();
        }
    }
}

TEST(FeedDocuments, TextIsEscapedSoAnyCaptionSurvives) {
    FeedDescription feed = syntheticFeed(2);
    // Holds characters JSON must escape (quotes, backslash, newline, tab) beside UTF-8 bytes and
    // markup that must come through unchanged. The space after \xA9 also ends the hex escape.
    const std::string tricky = "Say \"hi\" \\ to\nthe caf\xC3\xA9 </script> \t{";
    feed.pictures[0].caption = tricky;
    feed.title = "r/\"quoted\"";
    // Picture 0 is the one with the difficult caption, so its own screen is built. The quoted
    // title is checked only through the successful parse.
    for (const std::string& text : {buildFeedDocument(feed), buildPictureDocument(feed, 0)}) {
        rapidjson::Document document = parse(text);
        ASSERT_TRUE(document.IsObject());
        bool found = false;
        for (const auto* label : widgetsOfType(document, "label")) {
            found |= std::string((*label)["text"].GetString()) == tricky;
        }
        EXPECT_TRUE(found);
    }
}

// Picture 0 of three is used because its previous neighbour has to wrap round to picture 2.
TEST(FeedDocuments, APictureScreenShowsThePictureAndLinksItsNeighbours) {
    FeedDescription feed = syntheticFeed(3);
    rapidjson::Document document = parse(buildPictureDocument(feed, 0));
    ASSERT_TRUE(document.IsObject());
    Box viewport = toBox(document["viewport"]);
    auto images = widgetsOfType(document, "image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(std::string((*images[0])["images"][0]["image_path"].GetString()), feed.pictures[0].fullUrl);
    double scale = (*images[0])["scale"].GetDouble();
    // Full size times scale gives the extent in document units, and one axis must fill 60 percent
    // of the view. In a 960 x 640 view, scale 0.6 fails (0.5 and 0.5625) and 0.8 passes (0.667 and
    // 0.75).
    EXPECT_GE(std::max(800 * scale / viewport.width, 600 * scale / viewport.height), 0.6)
        << "the picture is big";
    EXPECT_LE(600 * scale, viewport.height);

    auto jumps = widgetsOfType(document, "jump");
    // The previous jump comes first in the document and the next one second; the checks below rely
    // on that order.
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(std::string((*jumps[0])["screen_path"].GetString()), feed.pictures[2].screenUrl)
        << "previous wraps";
    EXPECT_EQ(std::string((*jumps[1])["screen_path"].GetString()), feed.pictures[1].screenUrl);

    // The image's y is its centre, so half the scaled height is added. The 64 is subtracted in
    // document units here, which equals the toolbar's share of the window when the view is 640
    // units tall.
    EXPECT_LE((*images[0])["y"].GetDouble() + 600 * scale / 2, viewport.y + viewport.height - 64.0)
        << "the picture stays below the toolbar";
    std::set<std::string> texts;
    for (const auto* label : widgetsOfType(document, "label")) {
        texts.insert((*label)["text"].GetString());
        EXPECT_LE((*label)["y"].GetDouble() + kLineHeight * (*label)["scale"].GetDouble(),
                  viewport.y + viewport.height - 64.0);
    }
    EXPECT_TRUE(texts.count("Picture number 0"));
    EXPECT_TRUE(texts.count("r/test - 1 of 3"));
    EXPECT_TRUE(texts.count("800 x 600 pixels"));

    // With one picture, wrapping would make it its own neighbour, so no jumps are expected.
    rapidjson::Document single = parse(buildPictureDocument(syntheticFeed(1), 0));
    EXPECT_TRUE(widgetsOfType(single, "jump").empty()) << "a lone picture has no neighbours";
}

}  // namespace
