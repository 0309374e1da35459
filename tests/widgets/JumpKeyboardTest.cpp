/*
 * Sends key events to jumps on a headless screen and checks which jump has the focus, where the
 * focus ring lies and what a key press on the focused jump starts. The fixture writes one picture
 * to a temporary directory and runs one screen; a jump placed on it records every screen its
 * creator makes in a shared list, so tests can count openings. Focus is read straight after a key
 * event, but the ring's place after a view change and the opening of a screen need frames to be
 * stepped. The parameterised suite taps a jump, puts the view back, then does the same by key and
 * compares the two.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/base/Director.h"
#include "engine/scene/LayerColor.h"
#include "navigation/KeyboardFocus.h"
#include "navigation/Navigate2D.h"
#include "navigation/Tolerance.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/TestImages.h"
#include "widgets/Jump.h"

namespace {

using engine::KeyCode;
using engine::KeyModifiers;
using engine::Rect;
using engine::Vec2;
using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using velnorzui::KeyboardFocus;
using velnorzui::Navigate2D;
using velnorzui::ZUINode;
using velnorzui::widgets::Jump;

constexpr int kImageWidth = 100;
constexpr int kImageHeight = 60;
// Bounds settle(), so a glide that never ends fails the assertion on its result instead of running
// on.
constexpr int kSettleFrameCap = 2000;
constexpr KeyModifiers kShift(KeyModifiers::SHIFT);

// A screen seen at scale 1, so canvas and window points coincide; the window's centre is
// (480, 320). Each jump's picture is 100 x 60 and centred on its position.
class JumpKeyboardTest : public testsupport::HeadlessDirectorTest {
  protected:
    // The picture has to be on disk before placeJump() hands its path to a jump, so it is written
    // ahead of the screen.
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        imagePath = files.write("jump.png", encodeImage(ImageFileType::PNG, kImageWidth, kImageHeight,
                                                        solidRgba(kImageWidth, kImageHeight, 0, 0, 255)));
        scene = Navigate2D::create();
        director()->runWithScene(scene);
        stepFrames(1);
    }

    // Without an image the jump gets a path at which this fixture writes nothing, which leaves it
    // without a picture. The creator runs only when the jump opens its screen, so the length of
    // the opened list counts openings.
    Jump* placeJump(const Vec2& position, const Rect& targetView, bool withImage = true) {
        Jump* jump = Jump::create();
        jump->setPosition(position);
        velnorzui::attachWidget(jump, scene);
        jump->setNormalImage(withImage ? imagePath : files.path() + "/missing.png");
        jump->_targetView = targetView;
        jump->_screenCreator = [this]() -> engine::Scene* {
            Navigate2D* next = Navigate2D::create();
            opened.push_back(next);
            return next;
        };
        return jump;
    }
    // The target is 192 x 128 about the jump itself: a jump at (480, 320) gets Rect(384, 256, 192,
    // 128).
    Jump* placeJump(const Vec2& position) {
        return placeJump(position, Rect(position.x - 96, position.y - 64, 192, 128));
    }

    // The jumps Tab visits from no focus on, one press each, until it comes round again.
    std::vector<ZUINode*> tabRound(KeyModifiers modifiers, int presses) {
        std::vector<ZUINode*> visited;
        for (int i = 0; i < presses; ++i) {
            input.key(KeyCode::KEY_TAB, modifiers);
            // No frame is stepped between the press and this read, so the focus has to move while
            // the key event is handled.
            visited.push_back(scene->focusedWidget());
        }
        return visited;
    }

    // A glide is a pending task of the screen, so none left means that it has ended and the jump
    // has done its opening.
    bool settle() {
        return settleWhen([this] { return scene->pendingTaskCount() == 0; }, kSettleFrameCap);
    }

    testsupport::TemporaryDirectory files;
    testsupport::InputInjector input;
    std::string imagePath;
    Navigate2D* scene = nullptr;
    // Plain pointers in order of opening, which keep no screen alive: after a pop the entry may
    // dangle, so only the count and the newest entry are used.
    std::vector<Navigate2D*> opened;
};

TEST_F(JumpKeyboardTest, TabVisitsTheJumpsInViewNearestTheCentreFirstAndComesRound) {
    // Distances from the centre (480, 320) are about 22 for near, 251 for middle, 449 for far and
    // 565 for edge, whatever the order of placing.
    Jump* far = placeJump(Vec2(100, 560));
    Jump* near = placeJump(Vec2(500, 330));
    placeJump(Vec2(2000, 320));                            // out of view
    placeJump(Vec2(480, 320), Rect(0, 0, 10, 10), false);  // no picture, so nothing to tap
    Jump* middle = placeJump(Vec2(700, 200));
    // The picture spans x from -90 to 10, so a strip 10 points wide is enough to be visited.
    Jump* edge = placeJump(Vec2(-40, 100));  // partly in view: its right half shows
    stepFrames(1);

    // Four jumps qualify, so the fifth press shows the round closing on the nearest one.
    EXPECT_EQ(tabRound(KeyModifiers(), 5), (std::vector<ZUINode*>{near, middle, far, edge, near}));
}

TEST_F(JumpKeyboardTest, ShiftTabWalksTheSameOrderBackwards) {
    Jump* far = placeJump(Vec2(100, 560));
    Jump* near = placeJump(Vec2(500, 330));
    Jump* middle = placeJump(Vec2(700, 200));
    stepFrames(1);
    // With no focus yet, going backwards starts at the farthest jump; the fourth press wraps from
    // the nearest back to it. Tab then wraps the other way, from the last jump to the first.
    EXPECT_EQ(tabRound(kShift, 4), (std::vector<ZUINode*>{far, middle, near, far}));
    input.key(KeyCode::KEY_TAB);
    EXPECT_EQ(scene->focusedWidget(), near) << "Tab goes on from where Shift+Tab left the focus";
}

TEST_F(JumpKeyboardTest, TheOrderIsThatOfTheViewAtEachPress) {
    // Both jumps are 280 from the centre, so distance cannot decide between them.
    Jump* left = placeJump(Vec2(200, 320));
    Jump* right = placeJump(Vec2(760, 320));
    stepFrames(1);
    input.key(KeyCode::KEY_TAB);
    EXPECT_EQ(scene->focusedWidget(), left);     // equally near: the first registered
    scene->setViewRect(Rect(600, 0, 960, 640));  // now only the right one is in view
    // The view now spans x from 600 to 1560, which leaves out the left picture at 150 to 250. No
    // frame runs before the press, so an order kept from an earlier frame would show up here.
    input.key(KeyCode::KEY_TAB);
    EXPECT_EQ(scene->focusedWidget(), right);
    scene->setViewRect(Rect(5000, 5000, 960, 640));
    input.key(KeyCode::KEY_TAB);
    EXPECT_EQ(scene->focusedWidget(), nullptr) << "no jump in view, no focus";
    // The ring made by the first Tab is kept and hidden, not removed, when the focus is lost.
    ASSERT_NE(scene->keyboardFocus().ring(), nullptr);
    EXPECT_FALSE(scene->keyboardFocus().ring()->isVisible());
}

TEST_F(JumpKeyboardTest, TheRingSurroundsTheFocusedPictureAndFollowsTheView) {
    EXPECT_EQ(scene->keyboardFocus().ring(), nullptr) << "a screen nobody tabs through gets no ring";
    Jump* jump = placeJump(Vec2(480, 320));
    jump->setScale(0.5f);
    stepFrames(1);
    input.key(KeyCode::KEY_TAB);
    engine::Node* ring = scene->keyboardFocus().ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getParent(), scene) << "in window points, above the canvas";
    EXPECT_EQ(ring->getLocalZOrder(), KeyboardFocus::kRingZOrder);
    EXPECT_TRUE(ring->isVisible());
    // Half scale makes the 100 x 60 picture 50 x 30, so about (480, 320) it starts at (455, 305).
    EXPECT_EQ(scene->keyboardFocus().ringBounds(), Rect(455, 305, 50, 30));

    // Every side lies just outside the picture.
    const float inset = KeyboardFocus::kRingGap + KeyboardFocus::kRingThickness;
    // Starts empty, and the first side replaces it: a union with the empty rectangle could draw
    // the origin into the result.
    Rect sides;
    for (engine::Node* side : ring->getChildren()) {
        sides = sides.size.width == 0 ? side->getBoundingBox() : sides.unionWithRect(side->getBoundingBox());
        // The rectangle is the picture drawn in by 1 on each side, so a side that merely touches
        // the picture's edge would not count as crossing it.
        EXPECT_FALSE(side->getBoundingBox().intersectsRect(Rect(456, 306, 48, 28)));
    }
    EXPECT_EQ(sides, Rect(455 - inset, 305 - inset, 50 + 2 * inset, 30 + 2 * inset));

    // Zoomed in twice about the picture's centre, the ring goes round the bigger picture.
    scene->setViewRect(Rect(240, 160, 480, 320));
    stepFrames(1);
    // The view is half the window's size, so canvas distances double: x is (455 - 240) * 2 = 430
    // and y is (305 - 160) * 2 = 290.
    const Rect zoomed = scene->keyboardFocus().ringBounds();
    EXPECT_NEAR(zoomed.origin.x, 430.0f, 0.01f);
    EXPECT_NEAR(zoomed.origin.y, 290.0f, 0.01f);
    EXPECT_NEAR(zoomed.size.width, 100.0f, 0.01f);
    EXPECT_NEAR(zoomed.size.height, 60.0f, 0.01f);
}

struct ActivationKey {
    const char* name;
    KeyCode key;
};

// GoogleTest finds this by the argument's type and prints the key's name in failures instead of
// its raw bytes.
void PrintTo(const ActivationKey& key, std::ostream* out) {
    *out << key.name;
}

class JumpActivationTest : public JumpKeyboardTest, public ::testing::WithParamInterface<ActivationKey> {};

// The key does what a tap does: the same glide, then the same screen opening.
TEST_P(JumpActivationTest, TheKeyTapsTheFocusedJumpAsATapDoes) {
    // It has the window's 3:2 shape and the same centre, so the view can come to rest on the whole
    // of it.
    const Rect target(300, 200, 360, 240);
    Jump* tapped = placeJump(Vec2(480, 320), target);
    stepFrames(1);
    input.click(Vec2(480, 320));
    // Read before any frame runs, as the state that the key press must reproduce.
    const Rect tapGlide = scene->desiredViewRect;
    const std::size_t tapTasks = scene->pendingTaskCount();
    ASSERT_TRUE(settle());
    ASSERT_EQ(opened.size(), 1u);
    director()->popScene();
    stepFrames(1);
    // The tap's glide left the view on the target; the key press has to start from the same view
    // for the two to be comparable.
    scene->setViewRect(Rect(0, 0, 960, 640));

    input.key(KeyCode::KEY_TAB);
    ASSERT_EQ(scene->focusedWidget(), tapped);
    input.key(GetParam().key);
    EXPECT_EQ(scene->desiredViewRect, tapGlide);
    EXPECT_EQ(scene->pendingTaskCount(), tapTasks);
    stepFrames(3);
    EXPECT_EQ(opened.size(), 1u) << "the screen opens only after the glide";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(velnorzui::rectsNear(1.0f, scene->getViewRect(), target));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(director()->getRunningScene(), opened.back());
    // The new screen was put on top, with the first one still beneath it to come back to.
    EXPECT_EQ(director()->getSceneAt(0), scene);
}

INSTANTIATE_TEST_SUITE_P(Keys, JumpActivationTest,
                         ::testing::Values(ActivationKey{"Enter", KeyCode::KEY_ENTER},
                                           ActivationKey{"KeypadEnter", KeyCode::KEY_KP_ENTER},
                                           ActivationKey{"Space", KeyCode::KEY_SPACE}),
                         [](const ::testing::TestParamInfo<ActivationKey>& caseInfo) {
                             // The name becomes part of the test's name, so GoogleTest needs it
                             // unique and made of letters, digits or underscores.
                             return std::string(caseInfo.param.name);
                         });

TEST_F(JumpKeyboardTest, EnterWithoutFocusOrHeldDownTapsNothingMore) {
    placeJump(Vec2(480, 320));
    stepFrames(1);
    input.key(KeyCode::KEY_ENTER);
    EXPECT_EQ(scene->pendingTaskCount(), 0u) << "nothing has the focus yet";
    input.key(KeyCode::KEY_TAB);
    input.keyDown(KeyCode::KEY_ENTER);
    // The last argument marks these events as repeats of a key already down. They must not add a
    // second glide to the one from the first press.
    input.keyDown(KeyCode::KEY_ENTER, KeyModifiers(), true);
    input.keyDown(KeyCode::KEY_ENTER, KeyModifiers(), true);
    input.keyUp(KeyCode::KEY_ENTER);
    EXPECT_EQ(scene->pendingTaskCount(), 1u) << "a held Enter taps once";
}

}  // namespace
