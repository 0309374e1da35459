/*
 * Requests go over HTTP to a showcase server running inside the test process, and the answers are
 * checked for status, content type, JSON layout and decoded pictures. The fixture's tests share
 * one server for the shipped feeds and only send requests to it, while the user-feed tests fill a
 * ScratchFolder first and then start their own server on it. Links in the documents are absolute
 * URLs, so the base URL is cut off before a path goes to the client. Two walks start from feed
 * documents, queue the linked .json screens and keep a set of visited names so that screens
 * linking back to each other end.
 */
#include <algorithm>
#include "showcase/ShowcaseServer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <deque>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "ShowcaseTesting.h"
#include "publish/PictureSizes.h"

namespace {

using namespace showcase_testing;

// One server with the shipped feeds for the whole suite: preparing the pictures is the slow part.
class ShowcaseServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new RunningShowcase(shippedFeeds()); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Takes a path relative to the server, with its leading slash. A failed request is recorded
    // with ADD_FAILURE because the ASSERT macros need a function returning void; the caller then
    // gets an empty object, on which HasMember still works.
    static rapidjson::Document fetchDocument(const std::string& path) {
        rapidjson::Document document;
        auto response = server->client()->Get(path.c_str());
        if (!response || response->status != 200) {
            ADD_FAILURE() << path << " did not answer 200";
            document.SetObject();
            return document;
        }
        document.Parse(response->body.c_str());
        EXPECT_FALSE(document.HasParseError()) << path;
        EXPECT_TRUE(document.IsObject()) << path;
        return document;
    }

    static RunningShowcase* server;
};

// The static member needs this definition outside the class; it stays null until SetUpTestSuite
// has run.
RunningShowcase* ShowcaseServerTest::server = nullptr;

TEST_F(ShowcaseServerTest, BothFeedsAreScreenDocumentsWithOneEntryPerPicture) {
    for (const FeedOption& feed : shippedFeeds()) {
        SCOPED_TRACE(feed.name);
        rapidjson::Document document = fetchDocument("/r_" + feed.name + ".json");
        ASSERT_TRUE(document.IsObject());
        ASSERT_TRUE(document.HasMember("background_color"));
        for (const char* channel : {"r", "g", "b"}) {
            EXPECT_TRUE(document["background_color"][channel].IsUint());
        }
        // HasMember comes first in these conditions because RapidJSON's operator[] asserts on a
        // member that is not there.
        ASSERT_TRUE(document.HasMember("viewport") && isRect(document["viewport"]));
        ASSERT_TRUE(document.HasMember("viewport_limit") && isRect(document["viewport_limit"]));
        ASSERT_TRUE(document.HasMember("widgets") && document["widgets"].IsArray());

        // The expected count comes from scanning the same folder, so adding a drawing needs no
        // change here. picturesIn gives 0 when the scan fails, and the lower bound keeps an empty
        // feed from passing as 0 == 0.
        const size_t pictures = picturesIn(feed.folder);
        ASSERT_GE(pictures, 6u);
        auto jumps = widgetsOfType(document, "jump");
        auto images = widgetsOfType(document, "image");
        auto labels = widgetsOfType(document, "label");
        EXPECT_EQ(jumps.size(), pictures);
        EXPECT_EQ(images.size(), pictures) << "the shipped drawings have one level beyond the thumbnail";
        EXPECT_EQ(labels.size(), pictures + 2) << "a caption per picture, the title and a hint";

        // The title is looked for among all labels, so its position in the widget list does not
        // matter.
        bool titled = false;
        for (const auto* label : labels) {
            ASSERT_TRUE((*label)["text"].IsString());
            EXPECT_TRUE((*label)["x"].IsNumber() && (*label)["y"].IsNumber());
            titled |= std::string((*label)["text"].GetString()) == "r/" + feed.name;
        }
        EXPECT_TRUE(titled);
        for (const auto* jump : jumps) {
            EXPECT_TRUE((*jump)["image_normal"].IsString());
            EXPECT_TRUE((*jump)["image_selected"].IsString());
            EXPECT_TRUE((*jump)["screen_path"].IsString());
            EXPECT_TRUE(isRect((*jump)["target_view"]));
        }
        for (const auto* image : images) {
            const auto& levels = (*image)["images"];
            ASSERT_TRUE(levels.IsArray());
            ASSERT_GE(levels.Size(), 2u);
            // Each level is compared with the one before it, so the loop starts at 1; the check
            // for two levels above guarantees at least one comparison.
            for (rapidjson::SizeType level = 1; level < levels.Size(); ++level) {
                EXPECT_LT(levels[level - 1]["target_scale"].GetDouble(),
                          levels[level]["target_scale"].GetDouble())
                    << "levels run from the overview to the close-up";
            }
        }
    }
}

TEST_F(ShowcaseServerTest, EveryLinkedUrlIsAbsoluteOnTheServerAndAnswers) {
    std::deque<std::string> screens;
    std::set<std::string> seen;
    for (const FeedOption& feed : shippedFeeds()) {
        screens.push_back(server->baseUrl() + "/r_" + feed.name + ".json");
    }
    size_t pictures = 0;
    size_t documents = 0;
    while (!screens.empty()) {
        std::string screen = screens.front();
        screens.pop_front();
        // Picture screens lead back to their folder screen, so without this check the walk would
        // never end. A screen may be queued several times but is fetched and counted once.
        if (!seen.insert(screen).second) {
            continue;
        }
        // rfind with position 0 can match only at the start, which makes it a prefix test. The
        // added slash ends the port number: without it a base ending in :8080 would also accept
        // :80801.
        ASSERT_EQ(screen.rfind(server->baseUrl() + "/", 0), 0u) << screen;
        rapidjson::Document document = fetchDocument(screen.substr(server->baseUrl().size()));
        ++documents;
        for (const std::string& url : linksOf(document)) {
            ASSERT_EQ(url.rfind(server->baseUrl() + "/", 0), 0u) << url << " in " << screen;
            if (url.size() > 5 && url.compare(url.size() - 5, 5, ".json") == 0) {
                screens.push_back(url);
                continue;
            }
            // Pictures share the set with the screens, so one linked from both a feed and a
            // picture's screen adds one to the total below.
            if (!seen.insert(url).second) {
                continue;
            }
            auto response = server->client()->Get(url.substr(server->baseUrl().size()).c_str());
            ASSERT_TRUE(response) << url;
            ASSERT_EQ(response->status, 200) << url;
            EXPECT_EQ(response->get_header_value("Content-Type"), "image/png") << url;
            // The format is read from the bytes themselves, independently of the Content-Type
            // header checked above.
            EXPECT_EQ(pictureFormatOf(response->body), PictureFormat::Png)
                << url << ": the shipped feeds are drawings";
            EXPECT_TRUE(readPicture(response->body)) << url << " does not decode";
            ++pictures;
        }
    }
    const size_t shippedPictures =
        picturesIn(shippedFeeds()[0].folder) + picturesIn(shippedFeeds()[1].folder);
    // With six pictures in each feed this is 2 + 2 + 12 = 16 documents, and the picture total
    // below is 6 + 36 = 42.
    EXPECT_EQ(documents, 2 + 2 + shippedPictures)
        << "both feeds (at /r_NAME.json and as the folder screen a picture's screen leads back to) and every "
           "picture's own screen were reached";
    EXPECT_EQ(pictures, 2 * 3 + 3 * shippedPictures) << "per feed the blank and the folder button with its "
                                                        "pressed look, and per picture thumbnail, highlight "
                                                        "and close-up";
}

TEST_F(ShowcaseServerTest, ThumbnailsAreSmallerThanTheirCloseUpsWhichCoverThemExactly) {
    rapidjson::Document document = fetchDocument("/r_aww.json");
    // Jumps and images are paired by index, which relies on both lists having the pictures in the
    // same order.
    auto jumps = widgetsOfType(document, "jump");
    auto images = widgetsOfType(document, "image");
    ASSERT_EQ(jumps.size(), images.size());
    for (size_t index = 0; index < jumps.size(); ++index) {
        auto get = [&](const std::string& url) {
            // A request without an answer is passed on as an empty body, which gives no picture,
            // so it fails at the assertion below instead of dereferencing a null result.
            auto response = server->client()->Get(url.substr(server->baseUrl().size()).c_str());
            return readPicture(response ? response->body : std::string());
        };
        const auto& levels = (*images[index])["images"];
        auto thumbnail = get((*jumps[index])["image_normal"].GetString());
        // Levels run from small to large scale, so the last one is the close-up.
        auto full = get(levels[levels.Size() - 1]["image_path"].GetString());
        ASSERT_TRUE(thumbnail && full);
        // For an 800x600 drawing with a 200x150 thumbnail the widget's scale has to be 0.25, as
        // 800 * 0.25 = 200; the tolerance below only allows for rounding in the written number.
        EXPECT_LT(thumbnail->width, full->width);
        EXPECT_LT(thumbnail->height, full->height);
        EXPECT_LT(thumbnail->bytes.size(), full->bytes.size());
        // Drawn at the widget's scale, the close-up covers the thumbnail's place exactly.
        EXPECT_NEAR(full->width * (*images[index])["scale"].GetDouble(), thumbnail->width, 0.01);
        // Positions are compared without tolerance, so both widgets must carry the same number.
        EXPECT_EQ((*jumps[index])["x"].GetDouble(), (*images[index])["x"].GetDouble());
        EXPECT_EQ((*jumps[index])["y"].GetDouble(), (*images[index])["y"].GetDouble());
    }
}

TEST_F(ShowcaseServerTest, PathsOutsideTheCatalogueGet404) {
    // The client has URL encoding switched off, so escapes and backslashes reach the server as
    // written here. The list mixes near misses of real names (case, missing extension, trailing
    // slash) with plain and percent-encoded climbs out of the folder and paths that follow the
    // source tree.
    const char* paths[] = {
        "/",
        "/r_aww",
        "/r_aww.json/",
        "/R_AWW.JSON",
        "/r_dogs.json",
        "/r_aww/pictures/",
        "/r_aww/pictures/ginger-kitten",
        "/r_aww/pictures/ginger-kitten.png.json",
        "/r_aww/../../etc/passwd",
        "/r_aww/pictures/../../../../etc/passwd",
        "/r_aww/%2e%2e/%2e%2e/etc/passwd",
        "/r_aww/pictures/%2E%2E%2Fthumbnails%2Fginger-kitten.png",
        "/r_aww\\..\\..\\etc\\passwd",
        "/r_aww/pictures\\ginger-kitten.png",
        "//etc/passwd",
        "/%2fetc%2fpasswd",
        "/r_aww/pictures/ginger-kitten.png%00.json",
        "/tools/showcase/feeds/aww/ginger-kitten.png",
        "/aww/ginger-kitten.png",
    };
    for (const char* path : paths) {
        auto response = server->client()->Get(path);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 404) << path;
        // A Unix passwd file has an entry starting with this text, so file contents sent along
        // with a 404 status would still fail the test.
        EXPECT_EQ(response->body.find("root:"), std::string::npos) << path;
    }
    // Only success is ruled out for a POST; which error status comes back is left open.
    auto posted = server->client()->Post("/r_aww.json", "{}", "application/json");
    ASSERT_TRUE(posted);
    EXPECT_NE(posted->status, 200);
}

TEST(ShowcaseUserFeed, AFolderGivenOnTheCommandLineIsServedAndNothingElse) {
    ScratchFolder folder;
    // The folder is copied, since shippedFeeds() returns a temporary vector that is gone after
    // this statement.
    const auto aww = shippedFeeds()[0].folder;
    // The space in this name becomes a hyphen in the served one, as the thumbnail URL checked
    // below shows.
    folder.write("first light.png", readFile(aww / "ginger-kitten.png"));
    folder.write("second.png", readFile(aww / "little-panda.png"));
    folder.write("broken.png", "this is no picture");
    folder.write("secret.txt", "do not serve");
    folder.write("nested/third.png", readFile(aww / "curious-fox.png"));

    // The folder is scanned in this constructor, so the files have to be written before it. Being
    // declared after the folder, the server is also stopped before the folder is removed.
    RunningShowcase mine({{"mine", folder.path()}});
    EXPECT_NE(mine.warnings().find("broken.png"), std::string::npos)
        << "a bad picture is reported and left out";

    auto client = mine.client();
    auto feed = client->Get("/r_mine.json");
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->status, 200);
    rapidjson::Document document;
    document.Parse(feed->body.c_str());
    // A failed parse leaves the document null, so this check covers malformed JSON as well.
    ASSERT_TRUE(document.IsObject());
    // The sub-folder first, as a jump to its own screen, then the two pictures.
    auto jumps = widgetsOfType(document, "jump");
    ASSERT_EQ(jumps.size(), 3u);
    EXPECT_EQ(std::string((*jumps[0])["screen_path"].GetString()),
              mine.baseUrl() + "/r_mine/nested/index.json");
    EXPECT_EQ(std::string((*jumps[1])["image_normal"].GetString()),
              mine.baseUrl() + "/r_mine/thumbnails/first-light.png");
    for (const std::string& url : linksOf(document)) {
        auto response = client->Get(url.substr(mine.baseUrl().size()).c_str());
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200) << url;
    }
    // These must stay unreachable: a shipped feed that was not asked for, the text file under two
    // names, the broken picture, and the nested picture both in its parent's place and at its path
    // on disk.
    for (const char* path :
         {"/r_aww.json", "/r_mine/secret.txt", "/r_mine/pictures/secret.png", "/r_mine/pictures/broken.png",
          "/r_mine/pictures/third.png", "/r_mine/nested/third.png"}) {
        auto response = client->Get(path);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 404) << path;
    }
}

}  // namespace

namespace {

using namespace showcase_testing;

// Every image URL of the feed document and its picture screens, each once.
std::set<std::string> imageUrlsOfFeed(const RunningShowcase& server, const std::string& feedPath) {
    std::set<std::string> images;
    // Paths are kept relative to the server, so the starting path and later links to the same
    // screen compare equal in the set.
    std::deque<std::string> screens{feedPath};
    std::set<std::string> seen;
    auto client = server.client();
    while (!screens.empty()) {
        std::string path = screens.front();
        screens.pop_front();
        if (!seen.insert(path).second) {
            continue;
        }
        auto response = client->Get(path.c_str());
        if (!response || response->status != 200) {
            ADD_FAILURE() << path;
            continue;
        }
        rapidjson::Document document;
        document.Parse(response->body.c_str());
        for (const std::string& url : linksOf(document)) {
            // The length test guards the subtraction: for a path shorter than five characters it
            // would wrap around and compare would throw. The cast to void gives both branches of
            // the conditional the same type, because insert returns a value and push_back does
            // not.
            std::string linked = url.substr(server.baseUrl().size());
            (linked.size() > 5 && linked.compare(linked.size() - 5, 5, ".json") == 0
                 ? screens.push_back(linked)
                 : (void)images.insert(linked));
        }
    }
    return images;
}

TEST(ShowcaseUserFeed, PhotographsAreServedAsJpegAtLevelsUpToTheCloseUpBound) {
    using velnorzui::publish::kCloseUpMaxSide;
    ScratchFolder folder;
    const std::string photograph = twoColourPicture(1600, 1200, PictureFormat::Jpeg);
    // The three sources cover a photograph within the close-up bound, one beyond it with the
    // longer .jpeg extension, and a drawing.
    folder.write("beach.jpg", photograph);
    folder.write("mountain.jpeg", twoColourPicture(3000, 2000, PictureFormat::Jpeg));
    folder.write("drawing.png", twoColourPicture(800, 600, PictureFormat::Png));
    RunningShowcase mine({{"mine", folder.path()}});
    EXPECT_TRUE(mine.warnings().empty()) << mine.warnings();

    auto client = mine.client();
    std::map<std::string, std::pair<int, int>> sizes;
    for (const std::string& path : imageUrlsOfFeed(mine, "/r_mine.json")) {
        auto response = client->Get(path.c_str());
        ASSERT_TRUE(response) << path;
        ASSERT_EQ(response->status, 200) << path;
        auto picture = readPicture(response->body);
        ASSERT_TRUE(picture) << path;
        const bool jpeg = picture->format == PictureFormat::Jpeg;
        EXPECT_EQ(response->get_header_value("Content-Type"), jpeg ? "image/jpeg" : "image/png") << path;
        // The slash and the dot make the whole stem match, in whichever size folder the file is
        // served.
        const bool isPhotograph =
            path.find("/beach.") != std::string::npos || path.find("/mountain.") != std::string::npos;
        EXPECT_EQ(jpeg, isPhotograph) << path << ": a picture keeps its file's format at every size";
        EXPECT_LE(std::max(picture->width, picture->height), kCloseUpMaxSide) << path;
        sizes[path] = {picture->width, picture->height};
    }
    // Sizes keep the proportions with the longer side set to 200, 720 or at most 2048: 3000x2000
    // gives 200x133, 720x480 and 2048x1365, while 1600x1200 stays as it is for its close-up. The
    // 800x600 drawing has no medium level, and .jpeg is served as .jpg. Comparing whole maps also
    // catches a missing or an additional URL.
    const std::map<std::string, std::pair<int, int>> expected = {
        {"/r_mine/blank.png", {1, 1}},
        {"/r_mine/folder.png", {200, 150}},
        {"/r_mine/folder-pressed.png", {200, 150}},
        {"/r_mine/thumbnails/beach.jpg", {200, 150}},
        {"/r_mine/highlights/beach.jpg", {200, 150}},
        {"/r_mine/medium/beach.jpg", {720, 540}},
        {"/r_mine/pictures/beach.jpg", {1600, 1200}},
        {"/r_mine/thumbnails/mountain.jpg", {200, 133}},
        {"/r_mine/highlights/mountain.jpg", {200, 133}},
        {"/r_mine/medium/mountain.jpg", {720, 480}},
        {"/r_mine/pictures/mountain.jpg", {2048, 1365}},
        {"/r_mine/thumbnails/drawing.png", {200, 150}},
        {"/r_mine/highlights/drawing.png", {200, 150}},
        {"/r_mine/pictures/drawing.png", {800, 600}},
    };
    EXPECT_EQ(sizes, expected);
    auto closeUp = client->Get("/r_mine/pictures/beach.jpg");
    ASSERT_TRUE(closeUp);
    EXPECT_EQ(closeUp->body, photograph) << "a photograph within the bound is served as it was published";
    auto png = client->Get("/r_mine/pictures/beach.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 404) << "each level is served under its own format's name only";
}

TEST(ShowcaseUserFeed, WarningsShowControlCharactersOfFileNamesEscaped) {
    ScratchFolder folder;
    // The name holds a terminal title sequence, a line break followed by text that looks like a
    // log line, and a control character encoded in two UTF-8 bytes. The contents are no picture,
    // so the name has to appear in a warning.
    folder.write("forged\x1b]0;title\x07\r\nvelnorzui-showcase listening on http:\xc2\x9b.png", "no picture");
    RunningShowcase mine({{"mine", folder.path()}});
    const std::string& warnings = mine.warnings();
    // Without this the searches below would pass on empty warnings.
    ASSERT_NE(warnings.find("forged"), std::string::npos) << warnings;
    for (const char control : {'\x1b', '\x07', '\r'}) {
        EXPECT_EQ(warnings.find(control), std::string::npos) << warnings;
    }
    EXPECT_EQ(warnings.find("\xc2\x9b"), std::string::npos) << warnings;
    // The newline is missing from the loop above because the warning ends with one of its own; a
    // second would mean that the name had broken the line.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    EXPECT_NE(warnings.find("forged\\x1b]0;title\\x07\\x0d\\x0avelnorzui"), std::string::npos) << warnings;
}

}  // namespace
