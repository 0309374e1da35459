/*
 * Drives the browser panel of a Navigate2D screen with injected keys, clicks, touches and wheel
 * turns on a headless director. SetUp writes small documents into a scratch data folder and runs a
 * home screen; each test then pushes documents over it with open(), sends input, steps frames so
 * that it takes effect, and reads the running scene, the clipboard, the history or the panel's own
 * state. The BrowsingHistory is one object shared by the whole process, so it is cleared before
 * and after each test to keep forward lists from leaking between them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "screens/BrowserPanel.h"
#include "screens/BrowsingHistory.h"
#include "screens/HistoryNavigation.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenLoader.h"
#include "screens/ViewLink.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/ScreenResources.h"

namespace {

using engine::KeyCode;
using engine::KeyModifiers;
using engine::Rect;
using engine::Vec2;
using velnorzui::BrowserPanel;
using velnorzui::BrowsingHistory;
using velnorzui::Navigate2D;

const Vec2 kMenuButton(896, 608);
// Inside the open panel (its left edge at 720, its top at 576), below its controls.
const Vec2 kInsidePanel(840, 40);
const KeyModifiers kCtrl(KeyModifiers::CTRL);
const KeyModifiers kAlt(KeyModifiers::ALT);

// A screen whose jump covers the whole canvas, so that any press the panel let through would tap
// it and open "data/target.json".
constexpr const char* kJumpEverywhere = R"({"widgets": [
    {"widget": "jump", "image_normal": "wide.png", "x": 0, "y": 0,
     "target_view": {"x": 0, "y": 0, "width": 960, "height": 640}, "screen_path": "target.json"}]})";

// Two labels hold "apples", in different case, and "Plums" must not match. The two lie 3100 apart
// in x, so a view close to one cannot show the other.
constexpr const char* kLabels = R"({"widgets": [
    {"widget": "label", "text": "Apples and pears", "x": 100, "y": 100},
    {"widget": "label", "text": "Plums", "x": 2000, "y": 900},
    {"widget": "label", "text": "More APPLES", "x": -3000, "y": -400}]})";

class BrowserPanelTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        BrowsingHistory::shared().clear();
        // Without recursive, copy would take the folder's own files but not those in its
        // sub-folders.
        std::filesystem::copy(std::filesystem::path(VELNORZUI_TEST_RESOURCES) / "toolbar",
                              std::filesystem::path(resources.root()) / "toolbar",
                              std::filesystem::copy_options::recursive);
        resources.writeDataImage("wide.png", 2000, 2000, 200, 10, 10);
        for (const char* name : {"a.json", "b.json", "c.json", "target.json"}) {
            resources.writeDataText(name, R"({"widgets": []})");
        }
        resources.writeDataText("jump.json", kJumpEverywhere);
        resources.writeDataText("labels.json", kLabels);
        home = Navigate2D::create();
        // As on the showcase: no toolbar, but forward.
        velnorzui::ToolbarActions actions;
        // HomeKeepsEveryScreenForForwardAtTheViewItWasLeft presses Alt+Right while home is
        // running, so home needs a forward action of its own.
        actions.forward = [] { velnorzui::goForward(); };
        home->setToolbarActions(std::move(actions));
        director()->runWithScene(home);
        stepFrames(1);
    }
    void TearDown() override {
        BrowsingHistory::shared().clear();
        HeadlessDirectorTest::TearDown();
    }
    // The cast is unchecked: it relies on the running scene being a Navigate2D, as home and the
    // screens pushed by open() are.
    Navigate2D* running() const { return static_cast<Navigate2D*>(director()->getRunningScene()); }
    // The name is taken inside the data folder, so "a.json" opens "data/a.json". The screen goes
    // on top and those below stay on the stack; the returned pointer lets a test check later
    // whether that same screen is still running.
    Navigate2D* open(const std::string& name) {
        Navigate2D* screen = velnorzui::loadScreenFromFile("data/" + name);
        director()->pushScene(screen);
        stepFrames(2);
        return screen;
    }
    // Looks exactly two levels down, for a BrowserPanel directly inside a LayerColor child of the
    // scene, and returns the first one or null. A panel nested deeper, or under another kind of
    // node, would not be found.
    static BrowserPanel* controlsOf(Navigate2D* scene) {
        for (engine::Node* child : scene->getChildren()) {
            if (dynamic_cast<engine::LayerColor*>(child) != nullptr) {
                for (engine::Node* grandchild : child->getChildren()) {
                    if (auto* controls = dynamic_cast<BrowserPanel*>(grandchild)) {
                        return controls;
                    }
                }
            }
        }
        return nullptr;
    }
    void openPanel() {
        input.click(kMenuButton);
        stepFrames(30);
    }
    // Every character comes with a press of KEY_A, whatever it is, so only the text event tells
    // which one was typed. The text is sent byte by byte, which suits ASCII only; a UTF-8
    // character of several bytes would be split.
    void type(const std::string& text) {
        // Each key's press comes first, then its text, as from the window.
        for (const char c : text) {
            input.keyDown(KeyCode::KEY_A);
            input.text(std::string(1, c));
        }
    }
    std::string path(const Navigate2D* scene) const { return scene->screenPath; }

    testsupport::ScreenResources resources;
    Navigate2D* home = nullptr;
    testsupport::InputInjector input;
};

// [SECTION] The panel takes the input over it ------------------------------------------------------

TEST_F(BrowserPanelTest, PressesWheelAndPinchOverTheOpenPanelReachNothingBehind) {
    Navigate2D* screen = open("jump.json");
    openPanel();
    // Read after the panel has opened, so that only the input below can account for a change.
    const float scale = screen->targetScale;
    input.click(kInsidePanel);
    input.wheel(-1.0f, kInsidePanel);
    input.drag(kInsidePanel, kInsidePanel + Vec2(-60, 80));
    input.touchBegan(3, kInsidePanel);
    input.touchBegan(4, kInsidePanel + Vec2(40, 40));
    // The fingers go from 40 apart on each axis to 100 apart, a spread of 2.5 times that would
    // clearly zoom the canvas if it got through. Both stay right of the panel's edge at 720
    // throughout.
    input.touchesMoved(3, kInsidePanel + Vec2(-20, -20), 4, kInsidePanel + Vec2(80, 80));
    input.touchEnded(3, kInsidePanel);
    input.touchEnded(4, kInsidePanel);
    // The same 120 frames are enough at the end of this test for a tap to open target.json, so a
    // press that leaked through would show by now.
    stepFrames(120);
    EXPECT_EQ(running(), screen) << "the jump under the panel was tapped";
    EXPECT_FLOAT_EQ(screen->targetScale, scale);
    EXPECT_EQ(screen->targetPosition, Vec2::ZERO);

    // Left of the panel the canvas hears the wheel, and a closed panel takes nothing.
    input.wheel(-1.0f, Vec2(200, 300));
    // The same turn of -1 changes the scale here, which proves that the unchanged scale above is
    // the panel's doing.
    EXPECT_GT(screen->targetScale, scale);
    input.key(KeyCode::KEY_ESCAPE);
    stepFrames(30);
    input.click(kInsidePanel);
    stepFrames(120);
    EXPECT_EQ(path(running()), "data/target.json");
}

// [SECTION] The address field ------------------------------------------------------------------------

TEST_F(BrowserPanelTest, CtrlLTypedAddressAndEnterOpenItOnTop) {
    Navigate2D* screen = open("a.json");
    input.key(KeyCode::KEY_L, kCtrl);
    BrowserPanel* controls = controlsOf(screen);
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->focusedField(), BrowserPanel::Field::Address);
    EXPECT_EQ(controls->addressText(), "data/a.json");
    // Keys that would pan, zoom, go back or home belong to the field now.
    type("b.json-+ ");
    // The typed text has replaced the old address and stands at "b.json-+ ". This Backspace takes
    // the space, and the two after Home take "+" and "-", leaving "b.json". That also shows that
    // Home did not move the caret to the start, where Backspace would have had nothing to delete.
    input.key(KeyCode::KEY_BACKSPACE);
    input.key(KeyCode::KEY_HOME);
    input.key(KeyCode::KEY_BACKSPACE);
    input.key(KeyCode::KEY_BACKSPACE);
    EXPECT_EQ(controls->addressText(), "b.json");
    EXPECT_EQ(screen->targetScale, 1.0f);
    EXPECT_EQ(running(), screen);
    input.key(KeyCode::KEY_ENTER);
    stepFrames(2);
    EXPECT_EQ(path(running()), "data/b.json");
    // Home, a.json and b.json: the typed address was pushed on top and did not replace the screen
    // it was typed on.
    EXPECT_EQ(director()->getSceneStackSize(), 3u);
}

TEST_F(BrowserPanelTest, PastedLinkOpensAtItsView) {
    Navigate2D* screen = open("a.json");
    // The trailing newline, as often comes with copied text, must not end up in the field. The
    // four numbers of the view are x, y, width and height.
    director()->getOpenGLView()->setClipboardText("data/c.json#view=100,50,480,320\n");
    input.key(KeyCode::KEY_L, kCtrl);
    input.key(KeyCode::KEY_V, kCtrl);
    EXPECT_EQ(controlsOf(screen)->addressText(), "data/c.json#view=100,50,480,320");
    input.key(KeyCode::KEY_ENTER);
    stepFrames(2);
    ASSERT_EQ(path(running()), "data/c.json");
    const Rect view = running()->getViewRect();
    EXPECT_NEAR(view.origin.x, 100, 0.01);
    EXPECT_NEAR(view.origin.y, 50, 0.01);
    EXPECT_NEAR(view.size.width, 480, 0.01);
}

TEST_F(BrowserPanelTest, AnAddressThatNamesNoScreenSaysSoAndOpensNothing) {
    Navigate2D* screen = open("a.json");
    input.key(KeyCode::KEY_L, kCtrl);
    type("nothing-here.json");
    input.key(KeyCode::KEY_ENTER);
    stepFrames(2);
    EXPECT_EQ(running(), screen);
    EXPECT_NE(velnorzui::LoadingStatus::shared().noticeText().find("nothing-here.json"), std::string::npos);
}

TEST_F(BrowserPanelTest, CopyLinkPutsTheAddressAndTheViewOnTheClipboard) {
    Navigate2D* screen = open("a.json");
    screen->setViewRect(Rect(30, 40, 480, 320));
    openPanel();
    BrowserPanel* controls = controlsOf(screen);
    ASSERT_NE(controls, nullptr);
    // The second row from the top of the panel.
    input.click(Vec2(840, 576 - 10 - 30 - 6 - 15));
    const velnorzui::ViewLink link =
        velnorzui::splitViewLink(director()->getOpenGLView()->getClipboardText());
    EXPECT_EQ(link.address, "data/a.json");
    ASSERT_TRUE(link.view.has_value());
    EXPECT_NEAR(link.view->origin.x, 30, 0.01);
    EXPECT_NEAR(link.view->origin.y, 40, 0.01);
    EXPECT_NEAR(link.view->size.width, 480, 0.01);
    EXPECT_NEAR(link.view->size.height, 320, 0.01);
}

// [SECTION] Find -------------------------------------------------------------------------------------

TEST_F(BrowserPanelTest, FindListsTheLabelsHoldingTheTextAndEnterAndF3GlideToEachInTurn) {
    Navigate2D* screen = open("labels.json");
    input.key(KeyCode::KEY_F, kCtrl);
    type("apples");
    BrowserPanel* controls = controlsOf(screen);
    ASSERT_EQ(controls->foundLabels().size(), 2u);
    EXPECT_EQ(controls->foundLabels()[0].text, "Apples and pears");
    EXPECT_EQ(controls->foundLabels()[1].text, "More APPLES");
    // A label counts as shown when its centre is in the view and the view is less than six times
    // as wide as the label; one 100 wide needs a view under 600. The width limit keeps a view that
    // is merely zoomed far out from passing.
    const auto shows = [&](const velnorzui::FoundLabel& found) {
        const Rect view = screen->getViewRect();
        return view.containsPoint(Vec2(found.bounds.getMidX(), found.bounds.getMidY())) &&
               view.size.width < 2 * found.bounds.size.width * 3;
    };
    input.key(KeyCode::KEY_ENTER);
    ASSERT_TRUE(settleWhen(
        [&] { return screen->pendingTaskCount() == 0 && shows(controls->foundLabels()[0]); }, 600));
    input.key(KeyCode::KEY_F3);
    ASSERT_TRUE(settleWhen([&] { return shows(controls->foundLabels()[1]); }, 600));
    // F3 without the field's focus goes on, round to the first.
    input.key(KeyCode::KEY_ESCAPE);
    input.key(KeyCode::KEY_F3);
    EXPECT_TRUE(settleWhen([&] { return shows(controls->foundLabels()[0]); }, 600));
}

// [SECTION] History and forward ----------------------------------------------------------------------

TEST_F(BrowserPanelTest, BackAndAltRightGoBackAndForward) {
    open("a.json");
    open("b.json");
    input.key(KeyCode::KEY_LEFT_ARROW, kAlt);
    // Going back is waited for until it has happened, while the step forward below is in place
    // after two frames.
    ASSERT_TRUE(settleWhen([&] { return path(running()) == "data/a.json"; }, 600));
    EXPECT_EQ(BrowsingHistory::shared().forwardCount(), 1u);
    input.key(KeyCode::KEY_RIGHT_ARROW, kAlt);
    stepFrames(2);
    EXPECT_EQ(path(running()), "data/b.json");
    EXPECT_EQ(director()->getSceneStackSize(), 3u);
    EXPECT_EQ(BrowsingHistory::shared().forwardCount(), 0u);
}

TEST_F(BrowserPanelTest, HomeKeepsEveryScreenForForwardAtTheViewItWasLeft) {
    open("a.json");
    open("b.json")->setViewRect(Rect(5, 6, 96, 64));
    open("c.json");
    input.key(KeyCode::KEY_HOME);
    stepFrames(2);
    EXPECT_EQ(running(), home);
    for (const char* expected : {"data/a.json", "data/b.json", "data/c.json"}) {
        input.key(KeyCode::KEY_RIGHT_ARROW, kAlt);
        stepFrames(2);
        EXPECT_EQ(path(running()), expected);
    }
    EXPECT_EQ(director()->getSceneStackSize(), 4u);
    // Index 0 is home, 1 is a.json and 2 is b.json, the one whose view was set before leaving. It
    // was reopened by forward, so its view can only have come from the history.
    const Rect view = static_cast<Navigate2D*>(director()->getSceneAt(2))->getViewRect();
    EXPECT_NEAR(view.origin.x, 5, 0.01);
    EXPECT_NEAR(view.size.width, 96, 0.01);
}

TEST_F(BrowserPanelTest, OpeningAnotherScreenClearsTheForwardList) {
    open("a.json");
    open("b.json");
    input.key(KeyCode::KEY_HOME);
    stepFrames(2);
    ASSERT_EQ(BrowsingHistory::shared().forwardCount(), 2u);
    open("c.json");
    EXPECT_EQ(BrowsingHistory::shared().forwardCount(), 0u);
    input.key(KeyCode::KEY_RIGHT_ARROW, kAlt);
    stepFrames(2);
    EXPECT_EQ(path(running()), "data/c.json");
}

TEST_F(BrowserPanelTest, RefreshKeepsTheForwardList) {
    open("a.json");
    open("b.json");
    input.key(KeyCode::KEY_LEFT_ARROW, kAlt);
    ASSERT_TRUE(settleWhen([&] { return path(running()) == "data/a.json"; }, 600));
    // The screen that F5 brings in must not count as another screen opened, or b.json would be
    // dropped from the forward list.
    input.key(KeyCode::KEY_F5);
    stepFrames(2);
    EXPECT_EQ(BrowsingHistory::shared().forwardCount(), 1u);
}

TEST_F(BrowserPanelTest, HistoryButtonsListTheScreensBehindNearestFirstAndGoBackToOne) {
    open("a.json");
    open("b.json");
    Navigate2D* top = open("c.json");
    openPanel();
    // The rows below the heading: b, a, then home, each 24 high with 6 between.
    const float firstRowTop = 576 - 10 - 30 - 6 - 30 - 6 - 6 - 30 - 6 - 5 * 30 - 6 - 24 - 6;
    // firstRowTop comes to 266, so the row for b.json spans 266 to 242. After the gap of 6 the row
    // for a.json spans 236 to 212, with its centre at 224.
    const float secondRowCentre = firstRowTop - 24 - 6 - 12;
    ASSERT_TRUE(controlsOf(top) != nullptr);
    input.click(Vec2(840, secondRowCentre));
    stepFrames(2);
    EXPECT_EQ(path(running()), "data/a.json");
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    // Going back two screens at once leaves both b.json and c.json ahead, and the next step
    // forward must give b.json, the nearer one.
    EXPECT_EQ(BrowsingHistory::shared().forwardCount(), 2u);
    input.key(KeyCode::KEY_RIGHT_ARROW, kAlt);
    stepFrames(2);
    EXPECT_EQ(path(running()), "data/b.json");
}

}  // namespace
