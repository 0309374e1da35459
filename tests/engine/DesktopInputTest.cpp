/*
 * Feeds raw pointer, wheel and finger input to a DesktopInput and checks the touch and mouse
 * events that reach listeners on a running scene. Input calls take pixels measured down from the
 * top edge; listeners flatten each event they receive into one shared list, which the tests
 * compare as a whole, so the order between touch and mouse events is checked too. Tests that are
 * not interested in the setup events clear the list before the part they check.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/platform/DesktopInput.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::DesktopInput;
using engine::Event;
using engine::EventMouse;
using engine::Touch;

// One delivered event, flattened so a whole sequence compares in one expectation.
struct Heard {
    std::string kind;  // "touch began", "mouse down", ...
    int id = -1;       // touch id, or the mouse button
    float x = 0.0f;
    float y = 0.0f;
    float scrollY = 0.0f;

    bool operator==(const Heard& other) const {
        return kind == other.kind && id == other.id && x == other.x && y == other.y &&
               scrollY == other.scrollY;
    }
};

// Lets a failed comparison print the events in readable form.
std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << "{" << heard.kind << " id=" << heard.id << " (" << heard.x << ", " << heard.y
               << ") scroll=" << heard.scrollY << "}";
}

// A running scene whose listeners write down every touch and mouse event in arrival order. A
// 960 x 640 window: a point y pixels below the top edge is at window y = 640 - y.
class DesktopInputTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        engine::Scene* scene = engine::Scene::create();
        director()->runWithScene(scene);
        // The scene becomes the running one in this frame, before listeners are attached to it and
        // input is sent.
        stepFrames(1);

        auto* touches = engine::EventListenerTouchOneByOne::create();
        // Returning true claims the touch, so that its moves, end or cancellation are delivered to
        // this listener as well.
        touches->onTouchBegan = [this](Touch* touch, Event*) {
            recordTouch("touch began", touch);
            return true;
        };
        touches->onTouchMoved = [this](Touch* touch, Event*) { recordTouch("touch moved", touch); };
        touches->onTouchEnded = [this](Touch* touch, Event*) { recordTouch("touch ended", touch); };
        touches->onTouchCancelled = [this](Touch* touch, Event*) { recordTouch("touch cancelled", touch); };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);

        auto* mouse = engine::EventListenerMouse::create();
        mouse->onMouseDown = [this](Event* event) { recordMouse("mouse down", event); };
        mouse->onMouseUp = [this](Event* event) { recordMouse("mouse up", event); };
        mouse->onMouseMove = [this](Event* event) { recordMouse("mouse move", event); };
        mouse->onMouseScroll = [this](Event* event) { recordMouse("mouse scroll", event); };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(mouse, scene);

        // The window size is needed to turn a distance from the top edge into a touch's y.
        input = std::make_unique<DesktopInput>(director()->getVisibleSize());
    }
    void TearDown() override {
        input.reset();
        HeadlessDirectorTest::TearDown();
    }

    void recordTouch(const char* kind, Touch* touch) {
        heard.push_back({kind, touch->getID(), touch->getLocation().x, touch->getLocation().y, 0.0f});
    }
    // The cast holds because only the mouse listener's callbacks call this. Cursor y is recorded
    // as delivered: the pixel distance from the top, negated, unlike a touch's y.
    void recordMouse(const char* kind, Event* event) {
        auto* mouse = static_cast<EventMouse*>(event);
        heard.push_back({kind, static_cast<int>(mouse->getMouseButton()), mouse->getCursorX(),
                         mouse->getCursorY(), mouse->getScrollY()});
    }
    std::vector<float> scrolls() const {
        std::vector<float> steps;
        for (const Heard& event : heard) {
            if (event.kind == "mouse scroll") {
                steps.push_back(event.scrollY);
            }
        }
        return steps;
    }

    std::unique_ptr<DesktopInput> input;
    std::vector<Heard> heard;
};

constexpr int kLeft = static_cast<int>(EventMouse::MouseButton::LEFT);
constexpr int kRight = static_cast<int>(EventMouse::MouseButton::RIGHT);
constexpr int kNone = static_cast<int>(EventMouse::MouseButton::NONE);

// Each input call gives a touch event and then a mouse event. A press at (100, 40) is a touch at y
// = 640 - 40 = 600 and a mouse event at y = -40. The move reports no button even while the left
// one is held.
TEST_F(DesktopInputTest, TheLeftButtonIsTouchZeroBeforeEachMouseEvent) {
    input->mouseButton(DesktopInput::Button::LEFT, true, 100, 40);
    input->mouseMotion(150, 60);
    input->mouseButton(DesktopInput::Button::LEFT, false, 160, 70);
    const std::vector<Heard> expected = {
        {"touch began", 0, 100, 600, 0}, {"mouse down", kLeft, 100, -40, 0},
        {"touch moved", 0, 150, 580, 0}, {"mouse move", kNone, 150, -60, 0},
        {"touch ended", 0, 160, 570, 0}, {"mouse up", kLeft, 160, -70, 0},
    };
    EXPECT_EQ(heard, expected);
}

// A move gives a touch event only while the left button is down, so dragging with the right one
// gives plain mouse moves.
TEST_F(DesktopInputTest, OtherButtonsAndFreeMovesAreMouseEventsOnly) {
    input->mouseMotion(10, 20);
    input->mouseButton(DesktopInput::Button::RIGHT, true, 10, 20);
    input->mouseMotion(30, 20);
    input->mouseButton(DesktopInput::Button::RIGHT, false, 30, 20);
    const std::vector<Heard> expected = {
        {"mouse move", kNone, 10, -20, 0},
        {"mouse down", kRight, 10, -20, 0},
        {"mouse move", kNone, 30, -20, 0},
        {"mouse up", kRight, 30, -20, 0},
    };
    EXPECT_EQ(heard, expected);
}

TEST_F(DesktopInputTest, EachWheelStepIsOneScrollEventNegativeAwayFromTheUser) {
    // The wheel calls carry no position, so the pointer is placed first and the move event this
    // causes is dropped.
    input->mouseMotion(900, 10);
    heard.clear();
    input->mouseWheel(1.0f);
    input->mouseWheel(-1.0f);
    // A delta of three steps arrives as three events of -1, not as one of -3.
    input->mouseWheel(3.0f);
    EXPECT_EQ(scrolls(), (std::vector<float>{-1, 1, -1, -1, -1}));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), (Heard{"mouse scroll", kNone, 900, -10, -1})) << "at the pointer";
}

TEST_F(DesktopInputTest, PreciseWheelDeltasAccumulateToWholeSteps) {
    struct Case {
        const char* name;
        std::vector<float> deltas;
        std::vector<float> expected;
    };
    // What does not fill a step is kept with its sign. Towards the user, -0.5 gives nothing, -0.75
    // makes -1.25 and so one event with -0.25 left, and the last -0.75 completes the second.
    const Case cases[] = {
        {"quarters", {0.25f, 0.25f, 0.25f, 0.25f}, {-1}},
        {"tenths add up despite rounding", std::vector<float>(10, 0.1f), {-1}},
        {"below one step", {0.3f, 0.3f, 0.3f}, {}},
        {"back and forth cancels", {0.6f, -0.6f, 0.6f, -0.6f}, {}},
        {"towards the user", {-0.5f, -0.75f, -0.75f}, {1, 1}},
        {"one large delta", {2.5f, 0.5f}, {-1, -1, -1}},
        {"not a number", {std::nanf("")}, {}},
    };
    for (const Case& wheel : cases) {
        SCOPED_TRACE(wheel.name);
        // A new input for each case starts with no remainder; otherwise the 0.9 left by one case
        // would count in the next.
        input = std::make_unique<DesktopInput>(director()->getVisibleSize());
        heard.clear();
        for (float delta : wheel.deltas) {
            input->mouseWheel(delta);
        }
        EXPECT_EQ(scrolls(), wheel.expected);
    }
}

// Touch ids for fingers start at 1, as 0 belongs to the left button. The lowest free id is given
// out again, so the third finger gets 1 while the second still holds 2. No mouse event may appear
// in the list.
TEST_F(DesktopInputTest, FingersAreTouchesWithTheirOwnIdsAndNeverAMousePress) {
    input->fingerDown(7001, 100, 40);
    input->fingerDown(7002, 300, 140);
    input->fingerMotion(7002, 310, 150);
    input->fingerUp(7001, 105, 45);
    input->fingerDown(7003, 500, 240);  // takes the freed id
    const std::vector<Heard> expected = {
        {"touch began", 1, 100, 600, 0}, {"touch began", 2, 300, 500, 0}, {"touch moved", 2, 310, 490, 0},
        {"touch ended", 1, 105, 595, 0}, {"touch began", 1, 500, 400, 0},
    };
    EXPECT_EQ(heard, expected);
}

TEST_F(DesktopInputTest, AFingerAndTheLeftButtonAreSeparateTouches) {
    input->mouseButton(DesktopInput::Button::LEFT, true, 10, 10);
    input->fingerDown(1, 20, 20);
    input->fingerUp(1, 20, 20);
    input->mouseButton(DesktopInput::Button::LEFT, false, 10, 10);
    std::vector<std::string> touchKinds;
    for (const Heard& event : heard) {
        // True for kinds that begin with "touch", which leaves out the mouse events sent for the
        // button.
        if (event.kind.rfind("touch", 0) == 0) {
            touchKinds.push_back(event.kind + " " + std::to_string(event.id));
        }
    }
    EXPECT_EQ(touchKinds,
              (std::vector<std::string>{"touch began 0", "touch began 1", "touch ended 1", "touch ended 0"}));
}

TEST_F(DesktopInputTest, CancellingEndsEveryTouchStillDownOnce) {
    input->mouseButton(DesktopInput::Button::LEFT, true, 10, 10);
    input->fingerDown(42, 20, 20);
    heard.clear();
    input->cancelAllTouches();
    // The second call finds no touch down and must add nothing.
    input->cancelAllTouches();
    // The button is still physically down, but its touch is gone: the move and the release now
    // give mouse events alone.
    input->mouseMotion(30, 30);
    input->mouseButton(DesktopInput::Button::LEFT, false, 30, 30);
    const std::vector<Heard> expected = {
        {"touch cancelled", 0, 10, 630, 0},
        {"touch cancelled", 1, 20, 620, 0},
        {"mouse move", kNone, 30, -30, 0},
        {"mouse up", kLeft, 30, -30, 0},
    };
    EXPECT_EQ(heard, expected) << "a cancelled touch sends no further touch events";
}

// A move or release for a finger that was never put down has no touch to refer to and gives no
// event.
TEST_F(DesktopInputTest, UnknownFingersAreIgnored) {
    input->fingerMotion(5, 1, 1);
    input->fingerUp(5, 1, 1);
    EXPECT_TRUE(heard.empty());
}

}  // namespace
