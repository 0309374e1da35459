// The program's shipped resources: the files the home screen, the toolbar and every screen build
// on exist and decode, and the local example documents only name pictures and screens that ship.
#include <rapidjson/document.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"

namespace {

using namespace showcase_testing;

// The folder is fixed by the build through a macro; the paths in these tests are joined onto it.
const std::filesystem::path kResources = VELNORZUI_TEST_RESOURCES;

// Bounds are in pixels and inclusive at both ends.
struct ExpectedPicture {
    const char* path;
    int minimumWidth, maximumWidth, minimumHeight, maximumHeight;
};

TEST(ShippedResources, FixedPicturesExistAtUsableSizes) {
    const ExpectedPicture pictures[] = {
        {"cursor.png", 24, 48, 24, 48},
        {"toolbar/back.png", 40, 56, 40, 56},
        {"toolbar/back_highlight.png", 40, 56, 40, 56},
        {"toolbar/refresh.png", 40, 56, 40, 56},
        {"toolbar/refresh_highlight.png", 40, 56, 40, 56},
        {"toolbar/home.png", 40, 56, 40, 56},
        {"toolbar/home_highlight.png", 40, 56, 40, 56},
        {"toolbar/menu.png", 40, 56, 40, 56},
        {"toolbar/menu_highlight.png", 40, 56, 40, 56},
        {"toolbar/loading.png", 40, 56, 40, 56},
        {"data/images/logo.png", 200, 600, 80, 200},
        // Shown at half size, 64 units apart, inside target views 288 and 192 units wide.
        {"data/images/showcase.png", 300, 400, 90, 124},
        {"data/images/r_aww.png", 300, 380, 90, 124},
        {"data/images/r_lolcats.png", 300, 380, 90, 124},
    };
    for (const ExpectedPicture& expected : pictures) {
        auto picture = readPicture(readFile(kResources / expected.path));
        // The picture is dereferenced below, so one that does not decode ends the test, leaving
        // the later entries unchecked.
        ASSERT_TRUE(picture) << expected.path;
        EXPECT_GE(picture->width, expected.minimumWidth) << expected.path;
        EXPECT_LE(picture->width, expected.maximumWidth) << expected.path;
        EXPECT_GE(picture->height, expected.minimumHeight) << expected.path;
        EXPECT_LE(picture->height, expected.maximumHeight) << expected.path;
    }
    std::string font = readFile(kResources / "fonts/Marker Felt.ttf");
    ASSERT_GE(font.size(), 4u);
    // The explicit length of 4 is needed because the literal starts with a zero byte; without it
    // the string would be empty.
    EXPECT_EQ(font.substr(0, 4), std::string("\0\1\0\0", 4)) << "a TrueType font file";
    EXPECT_FALSE(readFile(kResources / "fonts/LICENSE-Marker-Felt.txt").empty());
}

// Opens every local screen reachable from the home screen's local example and checks what it names.
TEST(ShippedResources, LocalScreensNameOnlyShippedFilesAndKeepLevelsAligned) {
    // Names still to be opened, relative to the data folder. Jumps found on a screen add to this
    // list, so the walk ends once no unvisited screen is left.
    std::vector<std::string> pending = {"root_screen.json"};
    std::set<std::string> visited;
    size_t levelledImages = 0;
    bool glideOnly = false;
    while (!pending.empty()) {
        std::string name = pending.back();
        pending.pop_back();
        // A failed insert means the screen was already checked. Without this, two screens that
        // link to each other would keep the loop running for ever.
        if (!visited.insert(name).second) {
            continue;
        }
        SCOPED_TRACE(name);
        std::string text = readFile(kResources / "data" / name);
        rapidjson::Document document;
        document.Parse(text.c_str());
        // Looking up a member is only allowed on a JSON object, so a document that failed to parse
        // must stop here.
        ASSERT_TRUE(document.IsObject());
        ASSERT_TRUE(isRect(document["viewport"]));
        ASSERT_TRUE(isRect(document["viewport_limit"]));
        Box limit = toBox(document["viewport_limit"]);
        Box viewport = toBox(document["viewport"]);
        // Two opposite corners are enough: if both lie inside the limit, so does the whole
        // rectangle between them.
        EXPECT_TRUE(limit.contains(viewport.x, viewport.y) &&
                    limit.contains(viewport.x + viewport.width, viewport.y + viewport.height));

        // Fitted into the window, the top 64 points of the initial view lie under the toolbar.
        const double zoom = std::min(960.0 / viewport.width, 640.0 / viewport.height);
        // World y grows upwards, and the view's centre is drawn at the window's centre, 320 points
        // below its top. A 1920x1280 viewport at y 0 has zoom 0.5, so the edge is 640 + 256 / 0.5
        // = 1152.
        const double toolbarEdge = viewport.y + viewport.height / 2.0 + (320.0 - 64.0) / zoom;
        for (const auto& widget : document["widgets"].GetArray()) {
            ASSERT_TRUE(widget["widget"].IsString());
            ASSERT_TRUE(widget["x"].IsNumber() && widget["y"].IsNumber());
            std::string type = widget["widget"].GetString();
            const double scale = widget.HasMember("scale") ? widget["scale"].GetDouble() : 1.0;
            // Only the widget's own position decides this. Widgets placed outside the initial view
            // are not held to the toolbar edge, since they are not under it when the screen opens.
            const bool inView = viewport.contains(widget["x"].GetDouble(), widget["y"].GetDouble());
            if (type == "label") {
                ASSERT_TRUE(widget["text"].IsString());
                std::string labelText = widget["text"].GetString();
                double lines =
                    1.0 + static_cast<double>(std::count(labelText.begin(), labelText.end(), '\n'));
                // The height estimate below only holds for upright text, so rotated labels are
                // left out.
                if (inView && !widget.HasMember("rotation")) {
                    // A label is taken to rise from its y by 33 units a line: two lines at scale
                    // 0.5 reach 33 units above it.
                    EXPECT_LE(widget["y"].GetDouble() + 33.0 * lines * scale, toolbarEdge) << labelText;
                }
            } else if (type == "jump") {
                ASSERT_TRUE(isRect(widget["target_view"]));
                // Both pictures are optional, but one that is named must exist and decode.
                for (const char* key : {"image_normal", "image_selected"}) {
                    if (widget.HasMember(key)) {
                        auto picture = readPicture(readFile(kResources / "data" / widget[key].GetString()));
                        ASSERT_TRUE(picture) << widget[key].GetString();
                        if (inView) {
                            // Here y is the middle of the picture, unlike for a label, so only
                            // half the height counts: 100 pixels at scale 0.5 reach 25 units above
                            // y.
                            EXPECT_LE(widget["y"].GetDouble() + picture->height * scale / 2.0, toolbarEdge);
                        }
                    }
                }
                if (widget.HasMember("screen_path")) {
                    std::string screen = widget["screen_path"].GetString();
                    EXPECT_TRUE(std::filesystem::is_regular_file(kResources / "data" / screen)) << screen;
                    // Repeats may be queued freely, because the visited check drops them when they
                    // are taken out.
                    pending.push_back(screen);
                } else {
                    // A jump without a screen path stays on the same screen and only moves the
                    // view to its target.
                    glideOnly = true;
                }
            } else if (type == "image") {
                // The levels of one widget are drawn at one scale, so they must share a size to cover
                // the same place when they cross-fade.
                std::set<std::pair<int, int>> sizes;
                for (const auto& level : widget["images"].GetArray()) {
                    ASSERT_TRUE(level["target_scale"].IsNumber());
                    auto picture =
                        readPicture(readFile(kResources / "data" / level["image_path"].GetString()));
                    ASSERT_TRUE(picture) << level["image_path"].GetString();
                    sizes.insert({picture->width, picture->height});
                }
                // The set keeps distinct sizes, so one entry means that all levels agree. An image
                // widget with no levels gives 0 and fails too.
                EXPECT_EQ(sizes.size(), 1u);
                // Counts widgets that have several levels, not the levels themselves.
                levelledImages += widget["images"].Size() > 1 ? 1 : 0;
            } else {
                // This records a failure without leaving the loop, so the remaining widgets are
                // still checked.
                ADD_FAILURE() << "unknown widget type " << type;
            }
        }
    }
    // The count includes root_screen.json, so at least two more screens must have been reached.
    // These totals keep the test from passing when the walk found little to check.
    EXPECT_GE(visited.size(), 3u) << "the example opens further local screens";
    EXPECT_GE(levelledImages, 2u);
    EXPECT_TRUE(glideOnly) << "one jump only glides";
}

}  // namespace
