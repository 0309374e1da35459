/*
 * Checks the keyboard in two stages: first the plain mapping from key, modifiers and repeat flag
 * to a command, then what injected keys do to a running navigation scene. A key changes the
 * scene's targets at once, while the layer itself moves only when frames are stepped, so tests
 * compare targets right after a key and the view after settle(). Several tests hold the keys
 * against the mouse wheel and the drag, which must share their factor, bounds and limit. The last
 * ones cover closing the window, Home and a stack of two scenes.
 */
#include <cmath>
#include <memory>
#include <ostream>

#include "engine/platform/GLView.h"
#include "navigation/KeyCommands.h"
#include "navigation/Navigate2D.h"
#include "navigation/Tolerance.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/NavigationProbe.h"

namespace {

using engine::KeyCode;
using engine::KeyModifiers;
using engine::Rect;
using engine::Vec2;
using testsupport::InputInjector;
using testsupport::NavigationProbe;
using velnorzui::KeyCommand;

// Default-constructed, so no modifier is held.
constexpr KeyModifiers kPlain;
constexpr KeyModifiers kShift(KeyModifiers::SHIFT);
constexpr KeyModifiers kCtrl(KeyModifiers::CTRL);
constexpr KeyModifiers kAlt(KeyModifiers::ALT);
constexpr KeyModifiers kCtrlShift(KeyModifiers::CTRL | KeyModifiers::SHIFT);
constexpr KeyModifiers kCtrlAlt(KeyModifiers::CTRL | KeyModifiers::ALT);
// Half of the 960 x 640 window; zoom keys have no pointer position and use this as their focus.
const Vec2 kWindowCentre(480, 320);

// [SECTION] Which key does what ---------------------------------------------------------------------

struct CommandCase {
    KeyCode key;
    KeyModifiers modifiers;
    // True for the further key-down events that a held key sends.
    bool repeat;
    KeyCommand expected;
};

TEST(KeyCommandTest, KeysStandForTheirCommandsAndOnlyStepsRepeat) {
    // Pan, zoom and focus steps accept repeats, while commands that act once give None for them.
    // Modifiers are judged key by key: Shift leaves an arrow a pan but turns F5 into a reload,
    // Ctrl disables arrows but not zooming, and Alt turns the left arrow into Back yet leaves Home
    // as it is. A change to one key's modifiers therefore needs its own rows here.
    const CommandCase cases[] = {
        {KeyCode::KEY_LEFT_ARROW, kPlain, false, KeyCommand::PanLeft},
        {KeyCode::KEY_RIGHT_ARROW, kShift, false, KeyCommand::PanRight},
        {KeyCode::KEY_UP_ARROW, kPlain, true, KeyCommand::PanUp},
        {KeyCode::KEY_DOWN_ARROW, kPlain, false, KeyCommand::PanDown},
        {KeyCode::KEY_RIGHT_ARROW, kCtrl, false, KeyCommand::None},
        {KeyCode::KEY_PLUS, kPlain, false, KeyCommand::ZoomIn},
        {KeyCode::KEY_EQUAL, kShift, false, KeyCommand::ZoomIn},  // '+' on a US layout
        {KeyCode::KEY_EQUAL, kPlain, true, KeyCommand::ZoomIn},
        {KeyCode::KEY_KP_PLUS, kCtrl, false, KeyCommand::ZoomIn},
        {KeyCode::KEY_MINUS, kPlain, false, KeyCommand::ZoomOut},
        {KeyCode::KEY_KP_MINUS, kPlain, true, KeyCommand::ZoomOut},
        {KeyCode::KEY_MINUS, kAlt, false, KeyCommand::None},
        {KeyCode::KEY_TAB, kPlain, false, KeyCommand::FocusNext},
        {KeyCode::KEY_TAB, kShift, true, KeyCommand::FocusPrevious},
        {KeyCode::KEY_TAB, kAlt, false, KeyCommand::None},  // the desktop's window switcher
        {KeyCode::KEY_ENTER, kPlain, false, KeyCommand::ActivateFocused},
        {KeyCode::KEY_KP_ENTER, kPlain, false, KeyCommand::ActivateFocused},
        {KeyCode::KEY_SPACE, kPlain, false, KeyCommand::ActivateFocused},
        {KeyCode::KEY_ENTER, kPlain, true, KeyCommand::None},
        {KeyCode::KEY_ENTER, kCtrl, false, KeyCommand::None},
        {KeyCode::KEY_BACKSPACE, kPlain, false, KeyCommand::Back},
        {KeyCode::KEY_BACKSPACE, kPlain, true, KeyCommand::None},
        {KeyCode::KEY_LEFT_ARROW, kAlt, false, KeyCommand::Back},
        {KeyCode::KEY_LEFT_ARROW, kCtrlAlt, false, KeyCommand::None},
        {KeyCode::KEY_HOME, kPlain, false, KeyCommand::Home},
        {KeyCode::KEY_HOME, kAlt, false, KeyCommand::Home},
        {KeyCode::KEY_HOME, kPlain, true, KeyCommand::None},
        {KeyCode::KEY_F5, kPlain, false, KeyCommand::Refresh},
        {KeyCode::KEY_R, kCtrl, false, KeyCommand::Refresh},
        {KeyCode::KEY_R, kCtrlShift, false, KeyCommand::Reload},
        {KeyCode::KEY_F5, kShift, false, KeyCommand::Reload},
        {KeyCode::KEY_F5, kCtrl, false, KeyCommand::None},
        {KeyCode::KEY_R, kPlain, false, KeyCommand::None},
        {KeyCode::KEY_F5, kPlain, true, KeyCommand::None},
        {KeyCode::KEY_ESCAPE, kPlain, false, KeyCommand::ClosePanel},
        {KeyCode::KEY_Q, kCtrl, false, KeyCommand::Quit},
        {KeyCode::KEY_Q, kPlain, false, KeyCommand::None},
        {KeyCode::KEY_Q, kCtrl, true, KeyCommand::None},
        {KeyCode::KEY_F11, kPlain, false, KeyCommand::ToggleFullScreen},
        {KeyCode::KEY_F11, kPlain, true, KeyCommand::None},
        {KeyCode::KEY_F11, kCtrl, false, KeyCommand::None},
        {KeyCode::KEY_A, kPlain, false, KeyCommand::None},
    };
    for (const CommandCase& c : cases) {
        EXPECT_EQ(velnorzui::keyCommandFor(c.key, c.modifiers, c.repeat), c.expected)
            << "key " << static_cast<int>(c.key) << " modifiers " << static_cast<int>(c.modifiers.flags())
            << (c.repeat ? " repeated" : "");
    }
}

// [SECTION] Keys on a navigation scene --------------------------------------------------------------

class KeyboardInputTest : public testsupport::RunningProbeTest {
  protected:
    // At 0.85 of the remaining way per frame, 300 frames leave nothing that a float comparison
    // here could notice.
    void settle() { stepScene(300); }

    InputInjector input;
};

struct PanCase {
    const char* name;
    KeyCode key;
    Rect startView;  // shown with setViewRect before the key
    Vec2 viewShift;  // canvas units the view moves by
};

// GoogleTest finds this overload by argument lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const PanCase& c, std::ostream* out) {
    *out << c.name;
}

// The fixture already brings in the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class ArrowKeyTest : public KeyboardInputTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(ArrowKeyTest, ArrowsMoveTheViewATenthOfItselfWithTheGlide) {
    const PanCase& c = GetParam();
    scene->setViewRect(c.startView);
    const Vec2 startPosition = scene->contentLayer->getPosition();
    // The shift is given in canvas units but the layer's position in window units. At scale 2 a
    // shift of 48 becomes 96, and at scale 0.25 a shift of 256 becomes 64, so a key moves the
    // picture equally far in the window at any zoom.
    const Vec2 windowShift = c.viewShift * scene->contentLayer->getScale();
    input.key(c.key);
    EXPECT_EQ(scene->contentLayer->getPosition(), startPosition) << "keys set targets; the frame moves";
    // The sign flips because the view moves right when the layer moves left.
    EXPECT_NEAR(scene->targetPosition.x, startPosition.x - windowShift.x, 1e-3f);
    EXPECT_NEAR(scene->targetPosition.y, startPosition.y - windowShift.y, 1e-3f);

    stepScene();
    const Vec2 firstStep = scene->contentLayer->getPosition() - startPosition;
    // With the 15 percent glide, a pan of 96 starts with a step of 14.4.
    EXPECT_NEAR(firstStep.x, -windowShift.x * velnorzui::kGlideFactor, 1e-3f);
    EXPECT_NEAR(firstStep.y, -windowShift.y * velnorzui::kGlideFactor, 1e-3f);
    settle();
    const Rect view = scene->getViewRect();
    EXPECT_NEAR(view.origin.x, c.startView.origin.x + c.viewShift.x, 0.01f);
    EXPECT_NEAR(view.origin.y, c.startView.origin.y + c.viewShift.y, 0.01f);
}

// Shifts are a tenth of the shown view: 96 and 64 for 960 x 640, 48 for a width of 480, and 256
// for a height of 2560. The names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arrows, ArrowKeyTest,
    ::testing::Values(
        PanCase{"RightAtScale1", KeyCode::KEY_RIGHT_ARROW, Rect(0, 0, 960, 640), Vec2(96, 0)},
        PanCase{"LeftAtScale1", KeyCode::KEY_LEFT_ARROW, Rect(0, 0, 960, 640), Vec2(-96, 0)},
        PanCase{"UpAtScale1", KeyCode::KEY_UP_ARROW, Rect(0, 0, 960, 640), Vec2(0, 64)},
        PanCase{"DownAtScale1", KeyCode::KEY_DOWN_ARROW, Rect(0, 0, 960, 640), Vec2(0, -64)},
        PanCase{"RightZoomedInTwice", KeyCode::KEY_RIGHT_ARROW, Rect(100, 50, 480, 320), Vec2(48, 0)},
        PanCase{"UpZoomedOutFourTimes", KeyCode::KEY_UP_ARROW, Rect(-200, -100, 3840, 2560), Vec2(0, 256)}),
    [](const ::testing::TestParamInfo<PanCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(KeyboardInputTest, AHeldArrowRepeatsAndTheStepsAddUp) {
    input.keyDown(KeyCode::KEY_RIGHT_ARROW);
    input.keyDown(KeyCode::KEY_RIGHT_ARROW, kPlain, true);
    stepScene();
    // Arrives after a frame has already moved the layer. Steps must add to the target, giving 3 *
    // 96 = 288; added to the layer's position instead, this one would end at 28.8 + 96 = 124.8.
    input.keyDown(KeyCode::KEY_RIGHT_ARROW, kPlain, true);
    input.keyUp(KeyCode::KEY_RIGHT_ARROW);
    settle();
    EXPECT_NEAR(scene->getViewRect().origin.x, 3 * 96.0f, 0.01f);
}

TEST_F(KeyboardInputTest, PlusAndMinusZoomAboutTheCentreByTheWheelsFactor) {
    const Vec2 canvasAtCentre = scene->contentLayer->convertToNodeSpace(kWindowCentre);
    for (const KeyCode key : {KeyCode::KEY_PLUS, KeyCode::KEY_EQUAL, KeyCode::KEY_KP_PLUS}) {
        // Read afresh for each key, since no frame runs in between and the steps must compound on
        // the target: 1.1, 1.21, 1.331.
        const float before = scene->targetScale;
        input.key(key, key == KeyCode::KEY_EQUAL ? kShift : kPlain);
        EXPECT_FLOAT_EQ(scene->targetScale, before * velnorzui::kWheelZoomFactor);
        EXPECT_EQ(scene->zoomFocus, kWindowCentre);
    }
    settle();
    EXPECT_NEAR(scene->contentLayer->getScale(), std::pow(1.1f, 3.0f), 1e-3f);
    Vec2 under = scene->contentLayer->convertToNodeSpace(kWindowCentre);
    EXPECT_NEAR(under.x, canvasAtCentre.x, 0.5f);
    EXPECT_NEAR(under.y, canvasAtCentre.y, 0.5f);

    // Minus appears twice to make three steps down, which undo the three steps up and bring the
    // scale back to 1.
    for (const KeyCode key : {KeyCode::KEY_MINUS, KeyCode::KEY_KP_MINUS, KeyCode::KEY_MINUS}) {
        const float before = scene->targetScale;
        input.key(key);
        EXPECT_FLOAT_EQ(scene->targetScale, before / velnorzui::kWheelZoomFactor);
    }
    settle();
    EXPECT_NEAR(scene->contentLayer->getScale(), 1.0f, 1e-3f);
    under = scene->contentLayer->convertToNodeSpace(kWindowCentre);
    EXPECT_NEAR(under.x, canvasAtCentre.x, 0.5f);
    EXPECT_NEAR(under.y, canvasAtCentre.y, 0.5f);
}

TEST_F(KeyboardInputTest, ZoomKeysStopAtTheWheelsBounds) {
    // Set just inside the bound so that one step would overshoot: 49 * 1.1 = 53.9 is cut to 50,
    // and below, 0.105 / 1.1 = 0.095 is raised to 0.1. The second key shows that the bound holds
    // once reached.
    scene->targetScale = 49.0f;
    input.key(KeyCode::KEY_PLUS);
    EXPECT_FLOAT_EQ(scene->targetScale, 50.0f);
    input.key(KeyCode::KEY_PLUS);
    EXPECT_FLOAT_EQ(scene->targetScale, 50.0f);
    scene->targetScale = 0.105f;
    input.key(KeyCode::KEY_MINUS);
    EXPECT_FLOAT_EQ(scene->targetScale, 0.1f);
    input.key(KeyCode::KEY_KP_MINUS);
    EXPECT_FLOAT_EQ(scene->targetScale, 0.1f);
}

// The keyboard is held to the screen's limit exactly as the pointer is: a key and the pointer
// gesture that asks for the same view end on the same targets.
TEST_F(KeyboardInputTest, KeysStayWithinTheLimitAsThePointerDoes) {
    scene->viewportLimit = std::make_unique<Rect>(Rect(0, 0, 1200, 800));
    input.key(KeyCode::KEY_LEFT_ARROW);
    const Vec2 keyTarget = scene->targetPosition;
    // Puts the target back so that the drag starts where the key did. Its 96 units to the right
    // ask for the same view as the left arrow's tenth of 960.
    scene->targetPosition = Vec2::ZERO;
    input.drag(Vec2(300, 300), Vec2(396, 300));
    EXPECT_EQ(keyTarget, scene->targetPosition);
    EXPECT_EQ(keyTarget, Vec2::ZERO) << "the view already touches the limit's left edge";

    scene->targetPosition = Vec2::ZERO;
    // Five free steps would reach 1 / 1.1^5 = 0.62, but the limit allows no view wider than 1200,
    // so the third step already stops at 960 / 1200 = 0.8.
    for (int i = 0; i < 5; ++i) {
        input.key(KeyCode::KEY_MINUS);
    }
    const float keyScale = scene->targetScale;
    const Vec2 keyPosition = scene->targetPosition;
    // Scale and position both go back, as the wheel has to begin from the same state for the
    // targets to be comparable.
    scene->targetScale = 1.0f;
    scene->targetPosition = Vec2::ZERO;
    for (int i = 0; i < 5; ++i) {
        // A positive wheel step zooms out, and the focus is the centre because that is where the
        // keys zoom.
        input.wheel(1, kWindowCentre);
    }
    EXPECT_FLOAT_EQ(keyScale, scene->targetScale);
    EXPECT_EQ(keyPosition, scene->targetPosition);
    EXPECT_NEAR(keyScale, 0.8f, 1e-4f) << "zoomed out no further than the limit's width";
}

TEST_F(KeyboardInputTest, AKeyPanDuringAGlideToARectangleCancelsTheGlide) {
    const Rect target(500, 500, 480, 320);
    scene->animateToViewRect(target);
    stepScene();
    stepScene();
    input.key(KeyCode::KEY_UP_ARROW);
    settle();
    EXPECT_FALSE(velnorzui::rectsNear(1.0f, scene->getViewRect(), target));
    // The wanted rectangle must end up equal to the view. If it still held the old target, the
    // scene would have a glide left to resume.
    EXPECT_TRUE(velnorzui::rectsNear(0.01f, scene->desiredViewRect, scene->getViewRect()));
}

TEST_F(KeyboardInputTest, ControlQClosesTheWindowAsItsCloseButtonDoes) {
    engine::GLView* view = director()->getOpenGLView();
    // Q without Ctrl, or with Alt instead, must leave the window open, so both are tried before
    // the real shortcut.
    input.key(KeyCode::KEY_Q);
    input.key(KeyCode::KEY_Q, kAlt);
    EXPECT_FALSE(view->windowShouldClose());
    input.key(KeyCode::KEY_Q, kCtrl);
    EXPECT_TRUE(view->windowShouldClose());
}

// A screen without a toolbar, such as the home screen, has nothing to go back to, refresh or
// slide out: those keys leave it as it is.
// Home is the exception: the screen without a toolbar is the home screen, and Home brings back its
// first view (see HomeOnTheHomeScreenGlidesToItsInitialView).
TEST_F(KeyboardInputTest, ToolbarKeysDoNothingOnAScreenWithoutToolbar) {
    scene->setViewRect(Rect(100, 100, 480, 320));
    const Rect view = scene->getViewRect();
    const struct {
        KeyCode key;
        KeyModifiers modifiers;
    } keys[] = {{KeyCode::KEY_BACKSPACE, kPlain},
                {KeyCode::KEY_LEFT_ARROW, kAlt},
                {KeyCode::KEY_F5, kPlain},
                {KeyCode::KEY_R, kCtrl},
                {KeyCode::KEY_ESCAPE, kPlain}};
    for (const auto& k : keys) {
        input.key(k.key, k.modifiers);
    }
    // Checked before any frame runs, while a task queued by one of the keys would still be
    // waiting.
    EXPECT_EQ(scene->pendingTaskCount(), 0u);
    // A second's worth of frames gives a delayed effect the time to show up.
    stepFrames(60);
    EXPECT_FALSE(director()->hasEnded());
    EXPECT_EQ(director()->getRunningScene(), scene);
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_TRUE(velnorzui::rectsNear(0.01f, scene->getViewRect(), view));
}

TEST_F(KeyboardInputTest, HomeOnTheHomeScreenGlidesToItsInitialView) {
    scene->initialViewRect = Rect(-200, -100, 960, 640);
    // Starts at another place and another scale, so that Home has to bring back both.
    scene->setViewRect(Rect(100, 100, 480, 320));
    input.key(KeyCode::KEY_HOME, kPlain);
    stepFrames(2);
    // Two frames are enough to leave the start; the arrival is checked after settling.
    EXPECT_FALSE(velnorzui::rectsNear(1.0f, scene->getViewRect(), Rect(100, 100, 480, 320))) << "it glides";
    settle();
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_TRUE(velnorzui::rectsNear(0.5f, scene->getViewRect(), scene->initialViewRect));
}

TEST_F(KeyboardInputTest, KeysMoveOnlyTheScreenOnTop) {
    NavigationProbe* top = NavigationProbe::create();
    director()->pushScene(top);
    // The frame lets the pushed scene take over before keys are sent.
    stepFrames(1);
    input.key(KeyCode::KEY_RIGHT_ARROW);
    input.key(KeyCode::KEY_PLUS);
    // The covered scene must keep its targets, or it would have moved by the time it is shown
    // again.
    EXPECT_EQ(scene->targetPosition, Vec2::ZERO);
    EXPECT_FLOAT_EQ(scene->targetScale, 1.0f);
    EXPECT_NE(top->targetPosition, Vec2::ZERO);
    EXPECT_FLOAT_EQ(top->targetScale, 1.1f);
}

}  // namespace
