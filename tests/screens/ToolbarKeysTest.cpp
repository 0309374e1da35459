/*
 * Presses the toolbar's shortcut keys in a headless window and checks that screens go back, go
 * home, refresh or close their panel. The fixture puts a bare home scene at the bottom of the
 * director's stack, and each test pushes screens above it, sends a key and steps frames until the
 * effect shows. Back, Home and Refresh have two key combinations each, so those tests are
 * parameterised and run once per combination. The positions assume a 960 x 640 window.
 */
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "engine/base/Director.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "screens/ScreenLoader.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/ScreenResources.h"

// The keys that stand in for the toolbar's buttons do what the buttons do.

namespace {

using engine::KeyCode;
using engine::KeyModifiers;
using engine::Rect;
using engine::Vec2;
using velnorzui::Navigate2D;

// In from the right edge by 64 and down from the top by 32: 960 - 64 = 896 and 640 - 32 = 608.
const Vec2 kMenuButton(896, 608);
constexpr KeyModifiers kPlain;

// Compares within a tolerance because the views are floats that may have been worked out from a
// position and a scale; callers choose how close they must be.
void expectRect(const Rect& actual, const Rect& expected, float tolerance) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

struct ToolbarKey {
    const char* name;
    KeyCode key;
    KeyModifiers modifiers;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ToolbarKey. Without it a failure would show the struct as raw bytes.
void PrintTo(const ToolbarKey& key, std::ostream* out) {
    *out << key.name;
}

// The name becomes part of the test's name, so it must be unique in its suite and hold only
// letters and digits: "AltLeft", not "Alt+Left".
std::string nameOf(const ::testing::TestParamInfo<ToolbarKey>& caseInfo) {
    return caseInfo.param.name;
}

class ToolbarKeysTest : public testsupport::HeadlessDirectorTest {
  protected:
    // The base class must be set up first, as it provides the director. The home scene then makes
    // the stack one deep, which the stack sizes in the tests count on.
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        home = Navigate2D::create();
        director()->runWithScene(home);
        stepFrames(1);
    }
    // The cast is unchecked; it holds because the tests put nothing but Navigate2D scenes on the
    // stack.
    Navigate2D* running() const { return static_cast<Navigate2D*>(director()->getRunningScene()); }
    Navigate2D* open(Navigate2D* screen) {
        director()->pushScene(screen);
        stepFrames(1);
        return screen;
    }
    Navigate2D* openDocument(const char* text) { return open(velnorzui::buildScreen(text, false)); }
    // Tells the panel from the bar by its height, 640 - 64 = 576, the window less the bar. It
    // therefore works only at the starting window size, and gives nullptr when no layer fits.
    engine::LayerColor* panelOf(Navigate2D* scene) const {
        for (engine::Node* child : scene->getChildren()) {
            auto* layer = dynamic_cast<engine::LayerColor*>(child);
            if (layer != nullptr && layer->getContentSize().height == 640 - 64) {
                return layer;
            }
        }
        return nullptr;
    }
    // Created on the first call and kept, so a later write under the same name edits the file a
    // screen was loaded from. The toolbar images are copied in because screens opened from this
    // root need them as well.
    testsupport::ScreenResources& dataFolder() {
        if (!resources) {
            resources.emplace();
            std::filesystem::copy(std::filesystem::path(VELNORZUI_TEST_RESOURCES) / "toolbar",
                                  std::filesystem::path(resources->root()) / "toolbar",
                                  std::filesystem::copy_options::recursive);
        }
        return *resources;
    }

    std::optional<testsupport::ScreenResources> resources;
    Navigate2D* home = nullptr;
    testsupport::InputInjector input;
};

// [SECTION] Back --------------------------------------------------------------------------------------

class BackKeyTest : public ToolbarKeysTest, public ::testing::WithParamInterface<ToolbarKey> {};

TEST_P(BackKeyTest, GlidesToTheInitialViewThenShowsThePreviousScreen) {
    Navigate2D* below = openDocument(R"({"widgets": []})");
    Navigate2D* screen = openDocument(R"({"viewport": {"x": 10, "y": 20, "width": 300, "height": 200}})");
    // Moves the view away from the document's viewport, so that going back has a distance to
    // glide.
    screen->setViewRect(Rect(300, 200, 240, 160));
    input.key(GetParam().key, GetParam().modifiers);
    stepFrames(3);
    EXPECT_EQ(running(), screen) << "the screen stays while the view glides";
    // The limit turns a glide that never ends into a failure instead of a hang. The running scene
    // is checked before the body, so the screen is not touched once it has been left.
    for (int frame = 0; frame < 600 && running() == screen; ++frame) {
        expectRect(screen->desiredViewRect, Rect(10, 20, 300, 200), 0.001f);
        stepFrames(1);
    }
    EXPECT_EQ(running(), below);
    // Three scenes were stacked, and only the top one may go.
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Keys, BackKeyTest,
                         ::testing::Values(ToolbarKey{"Backspace", KeyCode::KEY_BACKSPACE, kPlain},
                                           ToolbarKey{"AltLeft", KeyCode::KEY_LEFT_ARROW,
                                                      KeyModifiers(KeyModifiers::ALT)}),
                         nameOf);

// The second press finds nothing left to go back to; it must neither remove the home scene nor end
// the director.
TEST_F(ToolbarKeysTest, BackspaceTwiceAboveTheHomeScreenStaysThere) {
    openDocument("");
    input.key(KeyCode::KEY_BACKSPACE);
    input.key(KeyCode::KEY_BACKSPACE);
    stepFrames(600);
    EXPECT_FALSE(director()->hasEnded());
    EXPECT_EQ(running(), home);
}

// [SECTION] Home --------------------------------------------------------------------------------------

class HomeKeyTest : public ToolbarKeysTest, public ::testing::WithParamInterface<ToolbarKey> {};

TEST_P(HomeKeyTest, ShowsTheFirstScreenAtOnce) {
    openDocument("");
    openDocument("");
    // A moved view would need a glide on the way back, but Home must skip it and finish within the
    // single frame below.
    openDocument("")->setViewRect(Rect(100, 100, 50, 50));
    input.key(GetParam().key, GetParam().modifiers);
    stepFrames(1);
    EXPECT_EQ(running(), home);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Keys, HomeKeyTest,
                         ::testing::Values(ToolbarKey{"Home", KeyCode::KEY_HOME, kPlain},
                                           ToolbarKey{"AltHome", KeyCode::KEY_HOME,
                                                      KeyModifiers(KeyModifiers::ALT)}),
                         nameOf);

// [SECTION] Refresh -----------------------------------------------------------------------------------

class RefreshKeyTest : public ToolbarKeysTest, public ::testing::WithParamInterface<ToolbarKey> {};

TEST_P(RefreshKeyTest, RebuildsTheEditedFileAtTheSameView) {
    const std::string path = dataFolder().writeDataText(
        "screen.json", R"({"background_color": {"r": 200, "g": 0, "b": 0}, "viewport": {"x": 10, "y": 20,
                           "width": 300, "height": 200}})");
    Navigate2D* screen = open(velnorzui::loadScreenFromFile(path));
    screen->setViewRect(Rect(400, 300, 96, 64));
    // Read back from the screen, so the rebuilt view is compared with what was really shown.
    const Rect zoomed = screen->getViewRect();
    // The new text has no viewport, so the view checked at the end can come only from the screen
    // that was replaced.
    dataFolder().writeDataText("screen.json", R"({"background_color": {"r": 0, "g": 0, "b": 200}})");

    input.key(GetParam().key, GetParam().modifiers);
    stepFrames(1);
    Navigate2D* rebuilt = running();
    ASSERT_NE(rebuilt, screen);
    EXPECT_EQ(rebuilt->backgroundColor, engine::Color3B(0, 0, 200));
    EXPECT_EQ(rebuilt->screenPath, path);
    // Still two: the rebuilt screen takes the old one's place instead of being pushed above it.
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    expectRect(rebuilt->getViewRect(), zoomed, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Keys, RefreshKeyTest,
                         ::testing::Values(ToolbarKey{"F5", KeyCode::KEY_F5, kPlain},
                                           ToolbarKey{"CtrlR", KeyCode::KEY_R,
                                                      KeyModifiers(KeyModifiers::CTRL)}),
                         nameOf);

// [SECTION] Escape ------------------------------------------------------------------------------------

TEST_F(ToolbarKeysTest, EscapeSlidesAnOpenOrOpeningPanelOutAndLeavesAClosedOneAlone) {
    Navigate2D* screen = openDocument("");
    engine::LayerColor* panel = panelOf(screen);
    ASSERT_NE(panel, nullptr);

    input.key(KeyCode::KEY_ESCAPE);
    // Checked without stepping a frame, so a slide that had been started would still be counted.
    EXPECT_EQ(panel->getNumberOfRunningActions(), 0u) << "a closed panel stays closed";

    input.click(kMenuButton);
    stepFrames(1, 0.1f);
    stepFrames(1, 0.3f);
    // Open means 960 - 240 = 720. The test stops here otherwise, since the slide out would then
    // start from the wrong place.
    ASSERT_FLOAT_EQ(panel->getPositionX(), 720.0f);
    input.key(KeyCode::KEY_ESCAPE);
    stepFrames(1, 0.1f);  // the slide starts
    // Half of the slide, so the panel must be strictly between its two resting places.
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
    ASSERT_LT(midway, 960.0f);
    input.key(KeyCode::KEY_ESCAPE);
    // Each position is compared with the one before. Equal values are allowed, for the frame that
    // starts the slide and for those after it has arrived at 960.
    float previous = midway;
    for (int frame = 0; frame < 10; ++frame) {
        stepFrames(1, 0.05f);
        EXPECT_GE(panel->getPositionX(), previous) << "frame " << frame << ": the panel only moves out";
        previous = panel->getPositionX();
    }
    EXPECT_FLOAT_EQ(panel->getPositionX(), 960.0f);
}

}  // namespace
