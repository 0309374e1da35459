/*
 * Drives the toolbar through clicks, drags and keys, and checks the scene stack, the views and the
 * sliding panel that result. Every test starts from a home scene at the bottom of the stack;
 * screens are pushed above it from inline text, from files in a data folder of the test's own, or
 * with a local HTTP server behind their address. Input only sets things going, so tests step
 * frames before looking, with fixed time steps for slides and real time for the network. The last
 * test repeats the panel's states across window sizes.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenLoader.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/ScreenResources.h"
#include "support/TestHttpServer.h"
#include "support/TestImages.h"

namespace {

using engine::Rect;
using engine::Vec2;
using velnorzui::Navigate2D;

// Button centres in window points (origin bottom-left) for the 960 x 640 window.
const Vec2 kBackButton(64, 608);
// The left-hand buttons stand 64 points apart, and 640 - 608 puts them 32 below the top edge.
const Vec2 kRefreshButton(128, 608);
const Vec2 kHomeButton(192, 608);
// Measured from the right edge, 960 - 64, so this holds only at the starting width; the window
// size test works out its own position.
const Vec2 kMenuButton(896, 608);

// The tolerance ranges from 0, where a value must come straight from the document, to 0.5, where a
// glide has come to rest.
void expectRect(const Rect& actual, const Rect& expected, float tolerance) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

// The toolbar works on the real toolbar images of the source tree's resources.
class ToolbarTest : public testsupport::HeadlessDirectorTest {
  protected:
    // The frame at the end lets the home scene start running before a test pushes anything above
    // it.
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        home = Navigate2D::create();
        director()->runWithScene(home);
        stepFrames(1);
    }
    Navigate2D* running() const { return static_cast<Navigate2D*>(director()->getRunningScene()); }
    // Steps one frame after the push, so the returned screen is the running one and receives the
    // input that follows.
    Navigate2D* open(Navigate2D* screen) {
        director()->pushScene(screen);
        stepFrames(1);
        return screen;
    }
    Navigate2D* openDocument(const char* text) { return open(velnorzui::buildScreen(text, false)); }
    // The bar is a LayerColor too, so the height decides: 640 - 64 = 576 is the panel's at the
    // starting window size. Callers must be ready for nullptr.
    engine::LayerColor* panelOf(Navigate2D* scene) const {
        for (engine::Node* child : scene->getChildren()) {
            auto* layer = dynamic_cast<engine::LayerColor*>(child);
            if (layer != nullptr && layer->getContentSize().height == 640 - 64) {
                return layer;
            }
        }
        return nullptr;
    }

    // A resource root of the test's own with the real toolbar images, so that documents can be
    // written into its data folder, where screens are opened and refreshed from.
    testsupport::ScreenResources& dataFolder() {
        // Later calls must reach the same root, because a refresh test writes the same file name
        // twice and expects the second text to replace the first.
        if (!resources) {
            resources.emplace();
            std::filesystem::copy(std::filesystem::path(VELNORZUI_TEST_RESOURCES) / "toolbar",
                                  std::filesystem::path(resources->root()) / "toolbar",
                                  std::filesystem::copy_options::recursive);
        }
        return *resources;
    }

    // Stays empty in tests that write no files; dataFolder() fills it.
    std::optional<testsupport::ScreenResources> resources;
    // Kept to compare with running(); tests use it to tell that the stack is back at its first
    // scene.
    Navigate2D* home = nullptr;
    testsupport::InputInjector input;
};

TEST_F(ToolbarTest, BarAndPanelSitAlongTheTopAndBeyondTheRightEdge) {
    Navigate2D* screen = openDocument("");
    // Counts every colour layer on the screen, so a third one added by the toolbar would fail
    // here, as would one with another order or opacity.
    int bars = 0;
    for (engine::Node* child : screen->getChildren()) {
        if (auto* layer = dynamic_cast<engine::LayerColor*>(child)) {
            EXPECT_EQ(layer->getLocalZOrder(), 100);
            EXPECT_EQ(layer->getOpacity(), 210);
            ++bars;
        }
    }
    EXPECT_EQ(bars, 2);
    engine::LayerColor* panel = panelOf(screen);
    ASSERT_NE(panel, nullptr);
    // Closed, the panel begins exactly at the right edge, 960. It is a quarter of the window wide,
    // 240, and ends under the bar at 576.
    EXPECT_EQ(panel->getBoundingBox(), Rect(960, 0, 240, 576));
}

TEST_F(ToolbarTest, BackGlidesToTheDefaultViewThenShowsThePreviousScreen) {
    // The document names no viewport, so the view to glide back to is the whole window, 960 x 640.
    Navigate2D* screen = openDocument(R"({"widgets": []})");
    screen->setViewRect(Rect(300, 200, 240, 160));
    input.click(kBackButton);
    stepFrames(3);
    EXPECT_EQ(running(), screen) << "the screen stays while the view glides";
    // Ends when the screen is left, or after 600 frames so that a stuck glide fails the check
    // below.
    for (int frame = 0; frame < 600 && running() == screen; ++frame) {
        expectRect(screen->desiredViewRect, Rect(0, 0, 960, 640), 0.001f);
        stepFrames(1);
    }
    ASSERT_EQ(running(), home);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(ToolbarTest, BackTwiceAboveTheShowcaseStaysOnTheShowcase) {
    openDocument("");
    input.click(kBackButton);
    // No frame is stepped between the clicks, so the second one arrives before the first has
    // finished its glide. With one screen above home there is nothing for it to remove.
    input.click(kBackButton);
    stepFrames(600);
    EXPECT_FALSE(director()->hasEnded());
    EXPECT_EQ(running(), home);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(ToolbarTest, BackTwiceTwoScreensUpRemovesBoth) {
    openDocument("");
    openDocument("");
    input.click(kBackButton);
    // Here the second click does count: it must not be lost while the first is being carried out,
    // so both screens are gone in the end.
    input.click(kBackButton);
    stepFrames(600);
    EXPECT_EQ(running(), home);
}

TEST_F(ToolbarTest, HomeOnAHomeScreenWithAToolbarGlidesItToItsInitialView) {
    Navigate2D* only =
        velnorzui::buildScreen(R"({"viewport": {"x": 10, "y": 20, "width": 480, "height": 320}})", false);
    // Puts a screen built from a document at the bottom of the stack. The fixture's home is no
    // longer on it, so the checks compare with this screen instead.
    director()->replaceScene(only);
    stepFrames(1);
    only->setViewRect(Rect(300, 200, 60, 40));
    input.click(kHomeButton);
    // Nothing is left to remove, so Home has only the view to bring back, and that takes many
    // frames.
    stepFrames(600);
    EXPECT_EQ(running(), only);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    // Half a point is allowed for where the glide settles.
    expectRect(only->getViewRect(), Rect(10, 20, 480, 320), 0.5f);
}

TEST_F(ToolbarTest, HomeFromThreeDeepShowsTheFirstScreenAtOnce) {
    openDocument("");
    openDocument("");
    Navigate2D* top = openDocument("");
    top->setViewRect(Rect(100, 100, 50, 50));
    input.click(kHomeButton);
    // One frame has to be enough for all three screens, with no glide for the view that was moved.
    stepFrames(1);
    EXPECT_EQ(running(), home);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(ToolbarTest, RefreshKeepsTheViewAndALaterBackGlidesToTheDocumentsViewport) {
    const std::string path = dataFolder().writeDataText(
        "screen.json", R"({"viewport": {"x": 10, "y": 20, "width": 300, "height": 200}})");
    Navigate2D* screen = open(velnorzui::loadScreenFromFile(path));
    screen->setViewRect(Rect(400, 300, 96, 64));
    // Taken before the click, because the refresh replaces this screen.
    const Rect zoomed = screen->getViewRect();

    input.click(kRefreshButton);
    stepFrames(1);
    Navigate2D* rebuilt = running();
    ASSERT_NE(rebuilt, screen);
    EXPECT_EQ(rebuilt->screenPath, path);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    expectRect(rebuilt->getViewRect(), zoomed, 0.01f);
    // The view shown was carried over, but the initial view must still be the document's own,
    // exactly. If the refresh stored the zoomed view here, Back would have nowhere to glide.
    expectRect(rebuilt->initialViewRect, Rect(10, 20, 300, 200), 0.0f);

    input.click(kBackButton);
    for (int frame = 0; frame < 600 && running() == rebuilt; ++frame) {
        expectRect(rebuilt->desiredViewRect, Rect(10, 20, 300, 200), 0.001f);
        stepFrames(1);
    }
    EXPECT_EQ(running(), home);
}

TEST_F(ToolbarTest, RefreshShowsTheEditedFile) {
    const std::string path =
        dataFolder().writeDataText("screen.json", R"({"background_color": {"r": 200, "g": 0, "b": 0}})");
    open(velnorzui::loadScreenFromFile(path));
    // Makes sure the first text was shown, so the change of colour further down can only come from
    // the refresh.
    EXPECT_EQ(running()->backgroundColor, engine::Color3B(200, 0, 0));
    dataFolder().writeDataText("screen.json", R"({"background_color": {"r": 0, "g": 0, "b": 200}})");
    input.click(kRefreshButton);
    stepFrames(1);
    EXPECT_EQ(running()->backgroundColor, engine::Color3B(0, 0, 200));
}

TEST_F(ToolbarTest, RefreshOfAFileSwappedForALinkOutShowsTheEmptyScreen) {
    const std::string path =
        dataFolder().writeDataText("screen.json", R"({"background_color": {"r": 200, "g": 0, "b": 0}})");
    open(velnorzui::loadScreenFromFile(path));
    // Written to the root and not the data folder, so the link made below leads out of the folder
    // that screens are read from.
    dataFolder().writeFile("outside.json", R"({"background_color": {"r": 0, "g": 0, "b": 200}})");
    // The path from writeDataText() is relative to the root, so the root goes in front to reach
    // the file on disk.
    const std::filesystem::path file = std::filesystem::path(dataFolder().root()) / path;
    // The old file has to go first, as create_symlink() fails when the name is already taken.
    std::filesystem::remove(file);
    std::filesystem::create_symlink(std::filesystem::path(dataFolder().root()) / "outside.json", file);
    input.click(kRefreshButton);
    stepFrames(1);
    EXPECT_EQ(running()->screenPath, path);
    // Black is the colour of an empty screen; a blue of 200 would mean the text behind the link
    // had been read.
    EXPECT_EQ(running()->backgroundColor, engine::Color3B(0, 0, 0));
}

TEST_F(ToolbarTest, RefreshOfARemoteScreenWithTheServerDownChangesNothing) {
    // Declared outside the block so that the address outlives the server. The server is destroyed
    // at the closing brace, and nothing answers there afterwards.
    std::string url;
    {
        testsupport::TestHttpServer server;
        ASSERT_TRUE(server.start());
        url = server.url("/screen.json");
    }
    Navigate2D* screen = velnorzui::buildScreen("{}", true);
    // A screen built from text has no path of its own, so the address that Refresh will fetch is
    // set by hand before the click.
    screen->screenPath = url;
    open(screen);
    input.click(kRefreshButton);
    // A failing connection takes real time, not frames, so frames are stepped until the clock says
    // five seconds have passed. The screen must be unchanged after all of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        stepFrames(1);
    }
    EXPECT_EQ(running(), screen);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
}

TEST_F(ToolbarTest, RemoteRefreshArrivingAfterHomeLeavesTheShowcaseInPlace) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.serve("/screen.json", R"({"background_color": {"r": 9, "g": 9, "b": 9}})", "application/json");
    // Holds the answer back from before the click, so the refresh is sure to be still waiting when
    // Home is pressed.
    server.hold("/screen.json");
    Navigate2D* screen = velnorzui::buildScreen("{}", true);
    screen->screenPath = server.url("/screen.json");
    open(screen);
    input.click(kRefreshButton);
    input.click(kHomeButton);
    stepFrames(2);
    // The answer may be let go only once the home scene is showing; otherwise the test would not
    // cover a late arrival.
    ASSERT_EQ(running(), home);
    server.release("/screen.json");
    // Gives the late answer three seconds to arrive and be handled. It must neither replace the
    // home scene nor push a screen above it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        stepFrames(1);
    }
    EXPECT_EQ(running(), home);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(ToolbarTest, MenuButtonSlidesThePanelInAndOutAndReversesMidway) {
    Navigate2D* screen = openDocument("");
    engine::LayerColor* panel = panelOf(screen);
    ASSERT_NE(panel, nullptr);

    input.click(kMenuButton);
    stepFrames(1, 0.1f);  // the slide starts
    stepFrames(1, 0.15f);
    // After 0.15 s the panel is on its way from 960 to 720, and another 0.15 s brings it there.
    EXPECT_GT(panel->getPositionX(), 720.0f);
    EXPECT_LT(panel->getPositionX(), 960.0f);
    stepFrames(1, 0.15f);
    EXPECT_FLOAT_EQ(panel->getPositionX(), 720.0f);

    input.click(kMenuButton);
    stepFrames(1, 0.1f);
    stepFrames(1, 0.3f);
    EXPECT_FLOAT_EQ(panel->getPositionX(), 960.0f);

    input.click(kMenuButton);
    stepFrames(1, 0.1f);
    // Stops after 0.1 s of the slide, before the 0.3 s it needs, so the next click meets a moving
    // panel.
    stepFrames(1, 0.1f);
    input.click(kMenuButton);  // still moving: slides out again
    // One second in all, long enough for the way back from wherever the panel turned round.
    for (int frame = 0; frame < 10; ++frame) {
        stepFrames(1, 0.1f);
    }
    EXPECT_FLOAT_EQ(panel->getPositionX(), 960.0f);
}

TEST_F(ToolbarTest, ButtonsDoNotPanTheCanvas) {
    Navigate2D* screen = openDocument("");
    input.touchBegan(0, kMenuButton);
    // The finger leaves the bar: 608 - 100 = 508, below its lower edge at 576. The touch began on
    // a button, so the canvas must still ignore it.
    input.touchMoved(0, kMenuButton + Vec2(100, -100));
    input.touchEnded(0, kMenuButton + Vec2(100, -100));
    EXPECT_EQ(screen->targetPosition, Vec2::ZERO);
}

// [SECTION] Keys for the buttons: they do what the buttons do -------------------------------------------

struct ToolbarKey {
    const char* name;
    engine::KeyCode key;
    engine::KeyModifiers modifiers;
};

// Must share ToolbarKey's namespace, or GoogleTest does not find it and prints bytes.
void PrintTo(const ToolbarKey& key, std::ostream* out) {
    *out << key.name;
}

// GoogleTest accepts only letters, digits and underscores here, and no name twice in a suite.
std::string nameOf(const ::testing::TestParamInfo<ToolbarKey>& caseInfo) {
    return caseInfo.param.name;
}

// [SECTION] Back --------------------------------------------------------------------------------------

class BackKeyTest : public ToolbarTest, public ::testing::WithParamInterface<ToolbarKey> {};

TEST_P(BackKeyTest, GlidesToTheInitialViewThenShowsThePreviousScreen) {
    // A screen between home and the top one shows that Back goes down one step and not all the
    // way.
    Navigate2D* below = openDocument(R"({"widgets": []})");
    Navigate2D* screen = openDocument(R"({"viewport": {"x": 10, "y": 20, "width": 300, "height": 200}})");
    screen->setViewRect(Rect(300, 200, 240, 160));
    input.key(GetParam().key, GetParam().modifiers);
    stepFrames(3);
    EXPECT_EQ(running(), screen) << "the screen stays while the view glides";
    // The target is checked on every frame of the glide, not just at its end, and the loop leaves
    // the screen alone once another is running.
    for (int frame = 0; frame < 600 && running() == screen; ++frame) {
        expectRect(screen->desiredViewRect, Rect(10, 20, 300, 200), 0.001f);
        stepFrames(1);
    }
    EXPECT_EQ(running(), below);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Keys, BackKeyTest,
                         ::testing::Values(ToolbarKey{"Backspace", engine::KeyCode::KEY_BACKSPACE,
                                                      engine::KeyModifiers()},
                                           ToolbarKey{"AltLeft", engine::KeyCode::KEY_LEFT_ARROW,
                                                      engine::KeyModifiers(engine::KeyModifiers::ALT)}),
                         nameOf);

// Both presses are sent before a frame is stepped; the one too many must leave the director
// running.
TEST_F(ToolbarTest, BackspaceTwiceAboveTheHomeScreenStaysThere) {
    openDocument("");
    input.key(engine::KeyCode::KEY_BACKSPACE);
    input.key(engine::KeyCode::KEY_BACKSPACE);
    stepFrames(600);
    EXPECT_FALSE(director()->hasEnded());
    EXPECT_EQ(running(), home);
}

// [SECTION] Home --------------------------------------------------------------------------------------

class HomeKeyTest : public ToolbarTest, public ::testing::WithParamInterface<ToolbarKey> {};

TEST_P(HomeKeyTest, ShowsTheFirstScreenAtOnce) {
    openDocument("");
    openDocument("");
    // With home this makes four scenes, the top one with a moved view that Home must not wait for.
    openDocument("")->setViewRect(Rect(100, 100, 50, 50));
    input.key(GetParam().key, GetParam().modifiers);
    stepFrames(1);
    EXPECT_EQ(running(), home);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Keys, HomeKeyTest,
                         ::testing::Values(ToolbarKey{"Home", engine::KeyCode::KEY_HOME,
                                                      engine::KeyModifiers()},
                                           ToolbarKey{"AltHome", engine::KeyCode::KEY_HOME,
                                                      engine::KeyModifiers(engine::KeyModifiers::ALT)}),
                         nameOf);

// [SECTION] Refresh -----------------------------------------------------------------------------------

class RefreshKeyTest : public ToolbarTest, public ::testing::WithParamInterface<ToolbarKey> {};

TEST_P(RefreshKeyTest, RebuildsTheEditedFileAtTheSameView) {
    const std::string path = dataFolder().writeDataText(
        "screen.json", R"({"background_color": {"r": 200, "g": 0, "b": 0}, "viewport": {"x": 10, "y": 20,
                           "width": 300, "height": 200}})");
    Navigate2D* screen = open(velnorzui::loadScreenFromFile(path));
    screen->setViewRect(Rect(400, 300, 96, 64));
    const Rect zoomed = screen->getViewRect();
    // Changes the colour and drops the viewport, so the check on the colour proves a new reading
    // and the check on the view proves that it was carried over.
    dataFolder().writeDataText("screen.json", R"({"background_color": {"r": 0, "g": 0, "b": 200}})");

    input.key(GetParam().key, GetParam().modifiers);
    stepFrames(1);
    Navigate2D* rebuilt = running();
    // The refresh builds a new scene, so pointers to the old screen must not be used from here on.
    ASSERT_NE(rebuilt, screen);
    EXPECT_EQ(rebuilt->backgroundColor, engine::Color3B(0, 0, 200));
    EXPECT_EQ(rebuilt->screenPath, path);
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    expectRect(rebuilt->getViewRect(), zoomed, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Keys, RefreshKeyTest,
                         ::testing::Values(ToolbarKey{"F5", engine::KeyCode::KEY_F5, engine::KeyModifiers()},
                                           ToolbarKey{"CtrlR", engine::KeyCode::KEY_R,
                                                      engine::KeyModifiers(engine::KeyModifiers::CTRL)}),
                         nameOf);

// [SECTION] Escape ------------------------------------------------------------------------------------

TEST_F(ToolbarTest, EscapeSlidesAnOpenOrOpeningPanelOutAndLeavesAClosedOneAlone) {
    Navigate2D* screen = openDocument("");
    engine::LayerColor* panel = panelOf(screen);
    ASSERT_NE(panel, nullptr);

    input.key(engine::KeyCode::KEY_ESCAPE);
    // Looked at before any frame runs, when an action started by the key would still be there.
    EXPECT_EQ(panel->getNumberOfRunningActions(), 0u) << "a closed panel stays closed";

    input.click(kMenuButton);
    stepFrames(1, 0.1f);
    // The first frame starts the slide and this one covers its full 0.3 s, leaving the panel at
    // 960 - 240 = 720.
    stepFrames(1, 0.3f);
    ASSERT_FLOAT_EQ(panel->getPositionX(), 720.0f);
    input.key(engine::KeyCode::KEY_ESCAPE);
    stepFrames(1, 0.1f);  // the slide starts
    stepFrames(1, 0.15f);
    EXPECT_GT(panel->getPositionX(), 720.0f);
    EXPECT_LT(panel->getPositionX(), 960.0f);
    stepFrames(1, 0.15f);
    EXPECT_FLOAT_EQ(panel->getPositionX(), 960.0f);

    // Pressed while the panel slides in, Escape turns it round at once.
    input.click(kMenuButton);
    stepFrames(1, 0.1f);
    stepFrames(1, 0.1f);
    const float midway = panel->getPositionX();
    // Without this the loop below could pass on a panel that had never left the edge.
    ASSERT_LT(midway, 960.0f);
    input.key(engine::KeyCode::KEY_ESCAPE);
    float previous = midway;
    // Ten steps of 0.05 s give 0.5 s, more than a full slide. Small steps would show a panel that
    // first went on inwards before turning.
    for (int frame = 0; frame < 10; ++frame) {
        stepFrames(1, 0.05f);
        EXPECT_GE(panel->getPositionX(), previous) << "frame " << frame << ": the panel only moves out";
        previous = panel->getPositionX();
    }
    EXPECT_FLOAT_EQ(panel->getPositionX(), 960.0f);
}

// The toolbar's two layers in the order they were added: the bar, then the panel.
std::vector<engine::LayerColor*> toolbarLayers(Navigate2D* scene) {
    // Picks layers by type alone, so unlike panelOf() it depends on no window size and returns the
    // bar too. Callers must check that there are two.
    std::vector<engine::LayerColor*> layers;
    for (engine::Node* child : scene->getChildren()) {
        if (auto* layer = dynamic_cast<engine::LayerColor*>(child)) {
            layers.push_back(layer);
        }
    }
    return layers;
}

// Resizes the window with the panel in each of its states and checks that bar and panel move at
// once to their places for the new size, then that the panel still answers the menu button or
// Escape there. The cases share one home scene: each pushes its own screen and leaves through the
// Home button.
TEST_F(ToolbarTest, BarAndPanelFollowANewWindowSizeAndThePanelKeepsItsState) {
    // What the panel is doing at the moment the window changes size.
    enum class Panel { Closed, Open, SlidingIn, SlidingOut };
    struct Case {
        const char* name;
        engine::Size size;
        Panel panel;
        bool openAfter;  // where it ends, now and after a later press of the menu button
        bool escape;     // Escape instead of the menu button afterwards (it only closes)
    };
    // A sliding panel is expected where its slide was heading: sliding in counts as open, sliding
    // out as closed.
    const Case cases[] = {
        {"closed, larger", engine::Size(1920, 1080), Panel::Closed, false, false},
        {"open, larger", engine::Size(1920, 1080), Panel::Open, true, false},
        {"open, larger, then Escape", engine::Size(1920, 1080), Panel::Open, true, true},
        {"sliding in, smaller", engine::Size(640, 400), Panel::SlidingIn, true, false},
        {"sliding out, larger", engine::Size(1600, 1200), Panel::SlidingOut, false, false},
        {"open, tiny", engine::Size(320, 40), Panel::Open, true, false},
        {"closed, huge", engine::Size(10000, 8000), Panel::Closed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left another size behind, and kMenuButton is right only at 960 x 640.
        director()->getOpenGLView()->setFrameSize(960, 640);
        Navigate2D* screen = openDocument("");
        const std::vector<engine::LayerColor*> layers = toolbarLayers(screen);
        ASSERT_EQ(layers.size(), 2u);
        engine::LayerColor* bar = layers[0];
        engine::LayerColor* panel = layers[1];
        if (c.panel != Panel::Closed) {
            input.click(kMenuButton);
            stepFrames(1, 0.1f);
            // 0.1 s leaves the panel on its way in; 0.3 s lets it arrive, which is also where
            // SlidingOut has to begin.
            stepFrames(1, c.panel == Panel::SlidingIn ? 0.1f : 0.3f);
        }
        if (c.panel == Panel::SlidingOut) {
            input.click(kMenuButton);
            stepFrames(1, 0.1f);
            // Stops the slide out partway, so the resize meets a moving panel.
            stepFrames(1, 0.1f);
        }

        director()->getOpenGLView()->setFrameSize(c.size.width, c.size.height);
        const float width = c.size.width;
        const float height = c.size.height;
        // Three quarters across when open, as the panel takes the last quarter: at 1920 wide it
        // stands at 1440 and is 480 wide.
        const float panelX = c.openAfter ? width * 0.75f : width;
        EXPECT_EQ(bar->getBoundingBox(), Rect(0, height - 64, width, 64));
        // No frame is stepped after the resize, so the layout must be done by then. At 320 x 40
        // the height would be 40 - 64 = -24, and the panel's is held at 0.
        EXPECT_EQ(panel->getBoundingBox(), Rect(panelX, 0, width / 4, std::max(0.0f, height - 64)));
        // Half a second, longer than a slide, so one still heading for the old 720 or 960 would
        // have moved the panel by now.
        stepFrames(5, 0.1f);
        EXPECT_FLOAT_EQ(panel->getPositionX(), panelX) << "no slide of the old size goes on";

        // The menu button sits at the new right edge and slides between the new positions.
        if (c.escape) {
            // Used only with an open panel, as Escape would do nothing to a closed one.
            input.key(engine::KeyCode::KEY_ESCAPE);
        } else {
            input.click(Vec2(width - 64, height - 32));
        }
        stepFrames(1, 0.1f);
        stepFrames(1, 0.3f);
        // One press must bring the panel to the opposite place, measured at the new width.
        EXPECT_FLOAT_EQ(panel->getPositionX(), c.openAfter ? width : width * 0.75f);
        // Takes this case's screen off the stack, so the next one again starts with home alone.
        // The button keeps its distance from the left and top edges.
        input.click(Vec2(192, height - 32));  // home
        stepFrames(1);
        ASSERT_EQ(running(), home);
    }
}

}  // namespace
