/*
 * Builds screens from small JSON documents and checks the jumps that come out of them: which
 * objects make a jump, where its images are loaded from, which screen a tap opens and which
 * `seamless` value it gets. Files in a resource folder and a local HTTP server hold the content,
 * so a file screen and a remote screen can be given the same text and compared. Most tests go
 * through runScreen, which builds and runs a screen; those that follow a jump then call
 * tapAndSettle and look at the scene stack and the server's hit counts.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "screens/DocumentReport.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenLoader.h"
#include "support/InputInjector.h"
#include "support/NetworkScreenTest.h"
#include "support/ScreenResources.h"
#include "support/TestImages.h"
#include "widgets/Jump.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::TestHttpServer;
using velnorzui::Navigate2D;
using velnorzui::widgets::Jump;

const Vec2 kJumpPoint(480.0f, 320.0f);

// A jump object at the window's centre with the given extra members (each ", \"key\": value").
std::string jumpDocument(const std::string& members) {
    // The literal stops inside the jump object, right after target_view, and the tail closes the
    // object, the list and the document. That is why `members` has to begin with a comma. There is
    // no image_normal here, so a caller that wants a jump has to pass one.
    return R"({"widgets": [{"widget": "jump", "x": 480, "y": 320,
        "target_view": {"x": 400, "y": 280, "width": 180, "height": 120})" +
           members + "}]}";
}

class JumpFactoryTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        resources.writeDataImage("button.png", 120, 80, 200, 40, 40);
        resources.writeDataImage("button_selected.png", 120, 80, 250, 250, 40);
        resources.writeDataText("next.json", R"({"background_color": {"r": 1, "g": 2, "b": 3}})");
        // The served picture is a real PNG of 120 x 80 pixels. It is handed over as a string built
        // from a byte range, which keeps zero bytes that a C string would end at.
        const std::vector<std::uint8_t> png = testsupport::encodeImage(
            testsupport::ImageFileType::PNG, 120, 80, testsupport::solidRgba(120, 80, 40, 40, 200));
        server.serve("/button.png", std::string(png.begin(), png.end()), "image/png");
        server.serve("/remote.json", R"({"widgets": []})", "application/json");
    }

    // Builds a screen from `text` and runs it; its jump, if one was made.
    Jump* runScreen(const std::string& text, bool remote) {
        screen = velnorzui::buildScreen(text.c_str(), remote);
        // The first screen has to start the director, later ones take the place of the running
        // one. A test can therefore build screens in a loop without piling them up, and the checks
        // on the stack size count from one.
        if (director()->getSceneStackSize() == 0) {
            director()->runWithScene(screen);
        } else {
            director()->replaceScene(screen);
        }
        stepFrames(1);
        // Only the first registered widget is looked at. The result is null both when nothing was
        // registered and when that widget is not a Jump.
        return screen->registeredWidgets.empty() ? nullptr
                                                 : dynamic_cast<Jump*>(screen->registeredWidgets[0]);
    }

    // Taps the jump and steps until the open action has run and its screen (if any) was pushed.
    void tapAndSettle() {
        // The point is given in window coordinates while the jump's x and y are canvas
        // coordinates. The two agree only as long as the view has not been moved, so tap before
        // anything glides or zooms.
        input.touchBegan(0, kJumpPoint);
        input.touchEnded(0, kJumpPoint);
        // The order matters: first the screen's pending tasks run out, then the fetches started so
        // far finish, and the last two frames let their results take effect. A failed ASSERT in
        // this helper returns from the helper alone, so the calling test still runs its own
        // checks.
        ASSERT_TRUE(stepFramesUntil([this] { return screen->pendingTaskCount() == 0; }));
        ASSERT_TRUE(waitForEarlierFetches());
        stepFrames(2);
    }

    // Index 0 is the bottom of the stack. At least one scene must be there, as the size minus one
    // would wrap around on an empty stack; the tests assert the size first. Null when the top
    // scene is not a Navigate2D.
    Navigate2D* top() const {
        return dynamic_cast<Navigate2D*>(director()->getSceneAt(director()->getSceneStackSize() - 1));
    }

    testsupport::ScreenResources resources;
    testsupport::InputInjector input;
    // The screen runScreen built last, which stays the one holding the jump even after a tap has
    // put another on top.
    Navigate2D* screen = nullptr;
};

TEST_F(JumpFactoryTest, UnusableJumpObjectsMakeNoWidget) {
    // Each document spoils one thing in an otherwise usable jump: image_normal absent or a number,
    // target_view absent, a list, without its height or with a width in quotes, x absent, y in
    // quotes. Numbers written as strings are thus not converted.
    const char* const documents[] = {
        R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "target_view": {"x": 0, "y": 0, "width": 9, "height": 6}}]})",
        R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "image_normal": 7,
            "target_view": {"x": 0, "y": 0, "width": 9, "height": 6}}]})",
        R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "image_normal": "button.png"}]})",
        R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "image_normal": "button.png", "target_view": [0, 0, 9, 6]}]})",
        R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "image_normal": "button.png",
            "target_view": {"x": 0, "y": 0, "width": 9}}]})",
        R"({"widgets": [{"widget": "jump", "x": 1, "y": 2, "image_normal": "button.png",
            "target_view": {"x": 0, "y": 0, "width": "9", "height": 6}}]})",
        R"({"widgets": [{"widget": "jump", "y": 2, "image_normal": "button.png",
            "target_view": {"x": 0, "y": 0, "width": 9, "height": 6}}]})",
        R"({"widgets": [{"widget": "jump", "x": 1, "y": "2", "image_normal": "button.png",
            "target_view": {"x": 0, "y": 0, "width": 9, "height": 6}}]})",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        runScreen(document, false);
        // Both are checked, as a half-made jump could be left in the node tree without being
        // registered.
        EXPECT_TRUE(screen->registeredWidgets.empty());
        EXPECT_EQ(screen->contentLayer->getChildrenCount(), 0u);
    }
}

TEST_F(JumpFactoryTest, FileScreenJumpTakesItsImagesFromTheDataFolder) {
    Jump* jump =
        runScreen(jumpDocument(R"(, "image_normal": "button.png", "image_selected": "button_selected.png",
                                         "scale": 2, "rotation": 90)"),
                  false);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->_targetView, Rect(400.0f, 280.0f, 180.0f, 120.0f));
    EXPECT_EQ(jump->getPosition(), kJumpPoint);
    EXPECT_FLOAT_EQ(jump->getScale(), 2.0f);
    EXPECT_FLOAT_EQ(jump->getRotation(), 90.0f);
    EXPECT_EQ(jump->_ownerScene, screen);
    ASSERT_NE(jump->normalSprite(), nullptr);
    ASSERT_NE(jump->selectedSprite(), nullptr);
    // The selected picture is loaded along with the normal one but starts fully transparent.
    EXPECT_EQ(jump->selectedSprite()->getOpacity(), 0);
    EXPECT_FALSE(jump->_screenCreator) << "no screen_path: the jump only glides";
}

TEST_F(JumpFactoryTest, FileScreenImagePathsStayInTheDataFolderEvenWhenTheyLookLikeUrls) {
    // An address, a climb out of the folder, an absolute path, and a climb hidden behind a valid
    // file name. The address is filled in inside the loop because it comes from the running
    // server.
    const char* const paths[] = {"__URL__", "../cursor.png", "/etc/passwd", "button.png/../../cursor.png"};
    for (std::string path : paths) {
        if (path == "__URL__") {
            path = server.url("/button.png");
        }
        SCOPED_TRACE(path);
        // The pieces join to `, "image_normal": "<path>"`: the first literal ends with the opening
        // quote and the last one is the closing quote.
        Jump* jump = runScreen(jumpDocument(R"(, "image_normal": ")" + path + R"(")"), false);
        ASSERT_NE(jump, nullptr) << "the jump is still made, only without its image";
        EXPECT_EQ(jump->normalSprite(), nullptr);
    }
    // A missing sprite alone could also mean a fetch that had not finished; no hits shows that the
    // address was not asked for.
    EXPECT_EQ(server.hits("/button.png"), 0);
}

TEST_F(JumpFactoryTest, RemoteScreenJumpFetchesItsImagesByUrl) {
    Jump* jump = runScreen(jumpDocument(R"(, "image_normal": ")" + server.url("/button.png") + R"(")"), true);
    ASSERT_NE(jump, nullptr);
    // The jump exists before its picture does: building does not wait for the fetch, and the
    // sprite appears in a later frame.
    EXPECT_EQ(jump->normalSprite(), nullptr);
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    EXPECT_EQ(server.hits("/button.png"), 1);
}

// One row of the path table. `opensRemote` and `openedPath` are read only when `opens` is true, so
// rows that open nothing leave them false and empty.
struct ScreenPathCase {
    const char* name;
    std::string screenPath;  // "__SERVER__" is replaced by the test server's base URL
    bool remoteScreen;
    bool opens;
    bool opensRemote;
    std::string openedPath;  // likewise
};

// Test listings show the case by its name.
void PrintTo(const ScreenPathCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The same text can lead to different places: "next.json" opens data/next.json from a file screen
// but nothing from a remote one, although the file exists in both cases. To add a rule, add a row;
// its name also becomes part of the test's name.
const ScreenPathCase kScreenPathCases[] = {
    {"web address on a file screen is fetched unchanged", "__SERVER__/remote.json", false, true, true,
     "__SERVER__/remote.json"},
    {"bare file name opens inside the data folder", "next.json", false, true, false, "data/next.json"},
    {"file path climbing out of the data folder opens nothing", "../next.json", false, false, false, ""},
    {"absolute file path opens nothing", "/etc/passwd", false, false, false, ""},
    {"http-looking file name is taken as an address and fails", "httpnext.json", false, false, false, ""},
    {"address on a remote screen", "__SERVER__/remote.json", true, true, true, "__SERVER__/remote.json"},
    {"file name on a remote screen is an address too and fails", "next.json", true, false, false, ""},
    {"file: link on a remote screen is never fetched", "file:///etc/passwd", true, false, false, ""},
};

class JumpScreenPathTest : public JumpFactoryTest, public ::testing::WithParamInterface<ScreenPathCase> {
  protected:
    // The table is filled before any fixture has a server, so addresses are completed here, at run
    // time. Only the first marker is replaced, and text without one comes back unchanged.
    std::string expand(std::string text) const {
        const std::string marker = "__SERVER__";
        if (const std::size_t at = text.find(marker); at != std::string::npos) {
            text.replace(at, marker.size(), server.url(""));
        }
        return text;
    }
};

TEST_P(JumpScreenPathTest, ScreenPathDecidesWhereTheJumpLeads) {
    const ScreenPathCase& c = GetParam();
    // The image has to suit the kind of screen, an address for a remote one and a file name for
    // the other, or the wait for the sprite below would fail before the path is tried.
    const std::string image = c.remoteScreen ? server.url("/button.png") : std::string("button.png");
    Jump* jump = runScreen(jumpDocument(R"(, "image_normal": ")" + image + R"(", "screen_path": ")" +
                                        expand(c.screenPath) + R"(")"),
                           c.remoteScreen);
    ASSERT_NE(jump, nullptr);
    ASSERT_TRUE(stepFramesUntil([jump] { return jump->normalSprite() != nullptr; }));
    // Counted before the tap, so that the checks below measure only what follows it.
    const int documentHits = server.hits("/remote.json");

    tapAndSettle();
    // Nothing opened means no second screen and no request for the document either. The return is
    // needed because the checks after it read the opened screen.
    if (!c.opens) {
        EXPECT_EQ(director()->getSceneStackSize(), 1u);
        EXPECT_EQ(server.hits("/remote.json"), documentHits);
        return;
    }
    // An ASSERT, since with one screen on the stack top() would give the jump's own screen and the
    // checks below would compare the wrong one.
    ASSERT_EQ(director()->getSceneStackSize(), 2u);
    EXPECT_EQ(top()->isRemote, c.opensRemote);
    EXPECT_EQ(top()->screenPath, expand(c.openedPath));
    EXPECT_EQ(server.hits("/remote.json"), documentHits + (c.opensRemote ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(PathRules, JumpScreenPathTest, ::testing::ValuesIn(kScreenPathCases),
                         [](const ::testing::TestParamInfo<ScreenPathCase>& caseInfo) {
                             std::string name;
                             for (const char* p = caseInfo.param.name; *p != '\0'; ++p) {
                                 // GoogleTest allows only letters, digits and underscores here, so
                                 // "file: link" turns into "file__link". Names must stay unique
                                 // after this, so two rows may not differ in punctuation alone.
                                 // The cast is needed because isalnum is undefined for negative
                                 // char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
                             }
                             return name;
                         });

// The data-folder rule holds where the file is opened: a screen file swapped for a link that leads
// out of the folder after the jump was built opens as the empty screen, not the file outside.
TEST_F(JumpFactoryTest, AScreenFileSwappedForALinkOutAfterTheBuildOpensEmpty) {
    // Its colour tells the possible outcomes apart: 9, 9, 9 would mean the link was followed, 1,
    // 2, 3 the file from SetUp, and the expected 0, 0, 0 that neither was read.
    resources.writeFile("outside.json", R"({"background_color": {"r": 9, "g": 9, "b": 9}})");
    Jump* jump =
        runScreen(jumpDocument(R"(, "image_normal": "button.png", "screen_path": "next.json")"), false);
    ASSERT_NE(jump, nullptr);
    const std::filesystem::path next = std::filesystem::path(resources.root()) / "data" / "next.json";
    // The swap comes after runScreen, so the path is still an ordinary file while the jump is
    // built. The old file has to go first, as create_symlink fails on a name that exists.
    std::filesystem::remove(next);
    std::filesystem::create_symlink(std::filesystem::path(resources.root()) / "outside.json", next);

    tapAndSettle();
    ASSERT_EQ(director()->getSceneStackSize(), 2u);
    EXPECT_EQ(top()->screenPath, "data/next.json");
    EXPECT_EQ(top()->backgroundColor, engine::Color3B(0, 0, 0));
    EXPECT_TRUE(top()->registeredWidgets.empty());
}

}  // namespace

namespace {

// The screen's "seamless" is the default of its jumps; a jump's own wins; anything but true or
// false is reported and ignored.
TEST_F(JumpFactoryTest, SeamlessComesFromTheJumpOrElseItsScreen) {
    // The order of precedence, row by row: with no flag at all the jump is seamless, a flag on the
    // screen changes that, and one on the jump overrides the screen in both directions. The string
    // "no" counts as no flag, so the value stays true and a finding is expected; the other rows
    // must build without findings.
    const struct {
        const char* name;
        std::string text;
        bool seamless;
        bool reported;
    } cases[] = {
        {"neither says", jumpDocument(R"(, "image_normal": "button.png")"), true, false},
        {"jump turns it off", jumpDocument(R"(, "image_normal": "button.png", "seamless": false)"), false,
         false},
        {"screen turns it off", R"({"seamless": false, "widgets": [{"widget": "jump", "x": 480, "y": 320,
            "image_normal": "button.png", "target_view": {"x": 0, "y": 0, "width": 9, "height": 6}}]})",
         false, false},
        {"jump turns it back on", R"({"seamless": false, "widgets": [{"widget": "jump", "x": 480, "y": 320,
            "image_normal": "button.png", "seamless": true,
            "target_view": {"x": 0, "y": 0, "width": 9, "height": 6}}]})",
         true, false},
        {"not a flag", jumpDocument(R"(, "image_normal": "button.png", "seamless": "no")"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velnorzui::DocumentReport report;
        // Built directly and not run: the flag and the report are complete once the build returns,
        // and runScreen has no way to pass a report.
        Navigate2D* built = velnorzui::buildScreen(c.text.c_str(), false, &report);
        // Guards the index below; as an ASSERT it ends the whole test, with the remaining cases
        // left out.
        ASSERT_EQ(built->registeredWidgets.size(), 1u);
        const auto* jump = dynamic_cast<Jump*>(built->registeredWidgets[0]);
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->_seamless, c.seamless);
        EXPECT_EQ(!report.findings().empty(), c.reported);
    }
}

}  // namespace
