#include "publish/SiteDocuments.h"

#include <rapidjson/document.h>

#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "PublishTesting.h"

namespace {

using namespace velnorzui::publish;
using publish_testing::Box;
using publish_testing::toBox;
using publish_testing::widgetsOfType;

constexpr double kWindowWidth = 960.0;
constexpr double kWindowHeight = 640.0;
constexpr double kLineHeight = 33.0;  // one line of the label font at scale 1

// Pictures of every shape a user's folder might hold: landscape and portrait photographs with an
// intermediate level, a drawing with only its close-up, and a picture no larger than a thumbnail.
FolderScreen syntheticFeed(size_t count) {
    FolderScreen feed{"r/test",
                      {"http://h:1/blank.png", "http://h:1/folder.png", "http://h:1/folder-pressed.png",
                       "http://h:1/cell.png", "http://h:1/cell-pressed.png"},
                      {},
                      {},
                      {}};
    for (size_t index = 0; index < count; ++index) {
        std::string id = "p" + std::to_string(index);
        LinkedPicture picture;
        picture.caption = "Picture number " + std::to_string(index);
        picture.highlightUrl = "http://h:1/h/" + id + ".jpg";
        picture.screenUrl = "http://h:1/s/" + id + ".json";
        auto level = [&](const char* kind, int width, int height) {
            return LinkedLevel{"http://h:1/" + std::string(kind) + "/" + id + ".jpg", width, height};
        };
        switch (index % 4) {
            case 0:
                picture.thumbnail = level("t", 200, 150);
                picture.larger = {level("m", 720, 540), level("f", 1600, 1200)};
                break;
            case 1:
                picture.thumbnail = level("t", 113, 150);
                picture.larger = {level("m", 405, 540), level("f", 1536, 2048)};
                break;
            case 2:
                picture.thumbnail = level("t", 200, 150);
                picture.larger = {level("f", 800, 600)};
                break;
            default:
                picture.thumbnail = level("t", 120, 90);
                break;
        }
        feed.pictures.push_back(picture);
    }
    return feed;
}

// What the image widgets over one place show at `zoom`, by the widget's own choice rule (nearest
// target scale, the earliest among equals): the chosen level's URL and the scale of its widget, for
// every widget that chose something other than the blank picture.
struct ShownLevel {
    std::string url;
    double widgetScale;
};
std::vector<ShownLevel> shownAt(const std::vector<const rapidjson::Value*>& widgets, double zoom,
                                const std::string& blankUrl) {
    std::vector<ShownLevel> shown;
    for (const rapidjson::Value* widget : widgets) {
        const auto& images = (*widget)["images"];
        rapidjson::SizeType best = 0;
        for (rapidjson::SizeType index = 1; index < images.Size(); ++index) {
            if (std::abs(images[index]["target_scale"].GetDouble() - zoom) <
                std::abs(images[best]["target_scale"].GetDouble() - zoom)) {
                best = index;
            }
        }
        std::string url = images[best]["image_path"].GetString();
        if (url != blankUrl) {
            shown.push_back({url, (*widget)["scale"].GetDouble()});
        }
    }
    return shown;
}

// The image widgets centred on (x, y).
std::vector<const rapidjson::Value*> imagesAt(const rapidjson::Document& document, double x, double y) {
    std::vector<const rapidjson::Value*> found;
    for (const auto* image : widgetsOfType(document, "image")) {
        if ((*image)["x"].GetDouble() == x && (*image)["y"].GetDouble() == y) {
            found.push_back(image);
        }
    }
    return found;
}

// The screen of picture `index` of the feed, as the publisher describes it: the folder's title with
// the picture's place, its neighbours round the folder and its largest level's size.
PictureScreen pictureScreen(const FolderScreen& feed, size_t index) {
    PictureScreen screen;
    const size_t count = feed.pictures.size();
    screen.title = feed.title + " - " + std::to_string(index + 1) + " of " + std::to_string(count);
    screen.shared = feed.shared;
    screen.picture = feed.pictures[index];
    const LinkedLevel& largest =
        screen.picture.larger.empty() ? screen.picture.thumbnail : screen.picture.larger.back();
    screen.width = largest.width;
    screen.height = largest.height;
    if (count > 1) {
        screen.previous = &feed.pictures[(index + count - 1) % count];
        screen.next = &feed.pictures[(index + 1) % count];
    }
    screen.folderUrl = "http://h:1/index.json";
    return screen;
}

rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError());
    return document;
}

TEST(SiteDocuments, TheGridFitsTheWindowAtTheInitialViewForAnyNumberOfPictures) {
    for (size_t count : {0u, 1u, 2u, 3u, 7u, 8u, 12u, 30u}) {
        SCOPED_TRACE(count);
        const FolderScreen feed = syntheticFeed(count);
        rapidjson::Document document = parse(buildFolderDocument(feed));
        Box viewport = toBox(document["viewport"]);
        Box limit = toBox(document["viewport_limit"]);
        EXPECT_NEAR(viewport.width / viewport.height, kWindowWidth / kWindowHeight, 1e-3);
        EXPECT_TRUE(limit.contains(viewport.x, viewport.y) &&
                    limit.contains(viewport.x + viewport.width, viewport.y + viewport.height));
        if (count > 0 && count <= 12) {
            EXPECT_LE(viewport.width, 1.6 * kWindowWidth) << "a small feed is readable without zooming";
        }

        auto jumps = widgetsOfType(document, "jump");
        ASSERT_EQ(jumps.size(), count);
        std::vector<Box> pictures;
        for (size_t index = 0; index < count; ++index) {
            const auto& jump = *jumps[index];
            const auto& picture = feed.pictures[index];
            double x = jump["x"].GetDouble();
            double y = jump["y"].GetDouble();
            Box area{x - picture.thumbnail.width / 2.0, y - picture.thumbnail.height / 2.0,
                     static_cast<double>(picture.thumbnail.width),
                     static_cast<double>(picture.thumbnail.height)};
            EXPECT_TRUE(viewport.contains(area.x, area.y) &&
                        viewport.contains(area.x + area.width, area.y + area.height))
                << "picture " << index << " lies inside the initial view";
            for (const Box& other : pictures) {
                bool apart = area.x + area.width <= other.x || other.x + other.width <= area.x ||
                             area.y + area.height <= other.y || other.y + other.height <= area.y;
                EXPECT_TRUE(apart) << "picture " << index << " overlaps another";
            }
            pictures.push_back(area);

            // Gliding onto a picture shows all of it, and at that zoom a level sharper than the
            // thumbnail is shown whenever the picture has one, drawn at about its own pixel size.
            Box target = toBox(jump["target_view"]);
            EXPECT_TRUE(target.contains(area.x, area.y) &&
                        target.contains(area.x + area.width, area.y + area.height));
            EXPECT_NEAR(target.width / target.height, kWindowWidth / kWindowHeight, 1e-3);
            double zoom = std::min(kWindowWidth / target.width, kWindowHeight / target.height);
            auto shown = shownAt(imagesAt(document, x, y), zoom, feed.shared.blankUrl);
            if (picture.larger.empty()) {
                EXPECT_TRUE(shown.empty()) << "picture " << index << " has only its thumbnail";
                continue;
            }
            ASSERT_EQ(shown.size(), 1u) << "picture " << index;
            EXPECT_NE(shown[0].url, picture.thumbnail.url);
            EXPECT_GT(shown[0].widgetScale * zoom, 0.5) << "picture " << index;
            EXPECT_LT(shown[0].widgetScale * zoom, 2.0) << "picture " << index;
        }
        // Fitted into the window, the top 64 points of the initial view lie under the toolbar.
        const double toolbarEdge = viewport.y + viewport.height * (1.0 - 64.0 / kWindowHeight);
        for (const Box& area : pictures) {
            EXPECT_LE(area.y + area.height, toolbarEdge);
        }
        for (const auto* label : widgetsOfType(document, "label")) {
            EXPECT_TRUE(viewport.contains((*label)["x"].GetDouble(), (*label)["y"].GetDouble()));
            EXPECT_LE((*label)["y"].GetDouble() + kLineHeight * (*label)["scale"].GetDouble(), toolbarEdge)
                << (*label)["text"].GetString();
        }
    }
}

// Zooming in on a feed picture from the grid to far past its close-up: below the midpoint between
// the thumbnail and the first larger level only the jump's thumbnail shows; above it exactly one
// larger level is shown at a time, never drawn at less than half or more than two and a half times
// its own pixel size until the close-up, and each level is chosen at exactly its own pixel size.
TEST(SiteDocuments, EachLevelIsChosenWhenItIsDrawnAtAboutItsOwnPixelSize) {
    const FolderScreen feed = syntheticFeed(4);
    rapidjson::Document document = parse(buildFolderDocument(feed));
    auto jumps = widgetsOfType(document, "jump");
    ASSERT_EQ(jumps.size(), feed.pictures.size());
    for (size_t index = 0; index < feed.pictures.size(); ++index) {
        SCOPED_TRACE(index);
        const LinkedPicture& picture = feed.pictures[index];
        auto widgets = imagesAt(document, (*jumps[index])["x"].GetDouble(), (*jumps[index])["y"].GetDouble());
        ASSERT_EQ(widgets.size(), picture.larger.size()) << "one widget per larger level";
        if (picture.larger.empty()) {
            continue;
        }
        std::vector<double> ownZoom;  // the zoom at which each larger level is drawn pixel for pixel
        for (const LinkedLevel& level : picture.larger) {
            ownZoom.push_back(static_cast<double>(level.width) / picture.thumbnail.width);
        }
        const double firstSwitch = (1.0 + ownZoom.front()) / 2.0;
        for (double zoom = 0.3; zoom <= ownZoom.back() * 1.5; zoom *= 1.03) {
            auto shown = shownAt(widgets, zoom, feed.shared.blankUrl);
            if (zoom < firstSwitch * 0.999) {
                EXPECT_TRUE(shown.empty()) << "zoom " << zoom;
                continue;
            }
            if (zoom < firstSwitch * 1.001) {
                continue;
            }
            ASSERT_EQ(shown.size(), 1u) << "zoom " << zoom;
            const double drawnPerPixel = shown[0].widgetScale * zoom;
            EXPECT_GT(drawnPerPixel, 0.5) << "zoom " << zoom;
            if (zoom <= ownZoom.back()) {
                EXPECT_LT(drawnPerPixel, 2.5) << "zoom " << zoom;
            }
        }
        for (size_t level = 0; level < picture.larger.size(); ++level) {
            auto shown = shownAt(widgets, ownZoom[level], feed.shared.blankUrl);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].url, picture.larger[level].url);
            EXPECT_NEAR(shown[0].widgetScale * picture.larger[level].width, picture.thumbnail.width, 0.01)
                << "the level covers the thumbnail exactly";
        }
    }
}

TEST(SiteDocuments, TextIsEscapedSoAnyCaptionSurvives) {
    FolderScreen feed = syntheticFeed(2);
    const std::string tricky = "Say \"hi\" \\ to\nthe caf\xC3\xA9 </script> \t{";
    feed.pictures[0].caption = tricky;
    feed.title = "r/\"quoted\"";
    for (const std::string& text :
         {buildFolderDocument(feed), buildPictureDocument(pictureScreen(feed, 0))}) {
        rapidjson::Document document = parse(text);
        ASSERT_TRUE(document.IsObject());
        bool found = false;
        for (const auto* label : widgetsOfType(document, "label")) {
            found |= std::string((*label)["text"].GetString()) == tricky;
        }
        EXPECT_TRUE(found);
    }
}

TEST(SiteDocuments, APictureScreenShowsThePictureAndLinksItsNeighbours) {
    FolderScreen feed = syntheticFeed(3);
    rapidjson::Document document = parse(buildPictureDocument(pictureScreen(feed, 0)));
    ASSERT_TRUE(document.IsObject());
    Box viewport = toBox(document["viewport"]);
    // At the screen's zoom of 1 the intermediate level is shown, at about its own size.
    auto images = widgetsOfType(document, "image");
    ASSERT_EQ(images.size(), 2u) << "a widget per level";
    auto shown = shownAt(images, 1.0, feed.shared.blankUrl);
    ASSERT_EQ(shown.size(), 1u);
    const LinkedLevel& intermediate = feed.pictures[0].larger[0];
    EXPECT_EQ(shown[0].url, intermediate.url);
    const double scale = shown[0].widgetScale;
    EXPECT_GT(scale, 0.5);
    EXPECT_LE(scale, 1.0);
    const double pictureWidth = intermediate.width * scale;
    const double pictureHeight = intermediate.height * scale;
    EXPECT_GE(std::max(pictureWidth / viewport.width, pictureHeight / viewport.height), 0.6)
        << "the picture is big";
    EXPECT_LE(pictureHeight, viewport.height);
    auto closer = shownAt(images, 4.0, feed.shared.blankUrl);
    ASSERT_EQ(closer.size(), 1u);
    EXPECT_EQ(closer[0].url, feed.pictures[0].larger[1].url) << "zooming in brings the close-up";

    auto jumps = widgetsOfType(document, "jump");
    ASSERT_EQ(jumps.size(), 3u);
    EXPECT_EQ(std::string((*jumps[0])["screen_path"].GetString()), feed.pictures[2].screenUrl)
        << "previous wraps";
    EXPECT_EQ(std::string((*jumps[1])["screen_path"].GetString()), feed.pictures[1].screenUrl);
    EXPECT_EQ(std::string((*jumps[2])["screen_path"].GetString()), "http://h:1/index.json")
        << "back to the folder";

    EXPECT_LE((*images[0])["y"].GetDouble() + pictureHeight / 2, viewport.y + viewport.height - 64.0)
        << "the picture stays below the toolbar";
    std::set<std::string> texts;
    for (const auto* label : widgetsOfType(document, "label")) {
        texts.insert((*label)["text"].GetString());
        EXPECT_LE((*label)["y"].GetDouble() + kLineHeight * (*label)["scale"].GetDouble(),
                  viewport.y + viewport.height - 64.0);
    }
    EXPECT_TRUE(texts.count("Picture number 0"));
    EXPECT_TRUE(texts.count("r/test - 1 of 3"));
    EXPECT_TRUE(texts.count("1600 x 1200 pixels")) << "the size of the largest level";

    rapidjson::Document single = parse(buildPictureDocument(pictureScreen(syntheticFeed(1), 0)));
    EXPECT_EQ(widgetsOfType(single, "jump").size(), 1u)
        << "a lone picture has no neighbours, only its folder";

    // A picture no larger than a thumbnail shows its thumbnail.
    rapidjson::Document small = parse(buildPictureDocument(pictureScreen(syntheticFeed(4), 3)));
    auto smallShown = shownAt(widgetsOfType(small, "image"), 1.0, feed.shared.blankUrl);
    ASSERT_EQ(smallShown.size(), 1u);
    EXPECT_EQ(smallShown[0].url, syntheticFeed(4).pictures[3].thumbnail.url);
}

}  // namespace
