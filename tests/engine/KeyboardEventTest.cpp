/*
 * Sends keys through DesktopInput and checks which listeners hear them, in what order and with
 * which details. The fixture's listen() hangs a recording listener on a node, and its callbacks
 * append to one shared log that a test compares with the sequence it expects. Other tests act from
 * inside a callback, by stopping the event, removing listeners or sending another key. The last
 * two tests need no scene and check how SDL's key codes and modifier bits are translated.
 */
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/platform/DesktopInput.h"
#include "engine/platform/SdlKeys.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"
#include "support/RunningScene.h"

namespace {

using engine::Event;
using engine::EventKeyboard;
using engine::EventListenerKeyboard;
using engine::KeyCode;
using engine::KeyModifiers;

// One delivered key, flattened so that a whole sequence compares in one expectation.
struct HeardKey {
    std::string listener;
    KeyCode key = KeyCode::KEY_NONE;
    bool pressed = false;
    // The raw flag bits, so that combined modifiers compare as one number.
    std::uint8_t modifiers = 0;
    bool repeat = false;

    // GoogleTest compares the vectors element by element with this, so a wrong order, a missing
    // key and a wrong flag each fail the expectation.
    bool operator==(const HeardKey& other) const {
        return listener == other.listener && key == other.key && pressed == other.pressed &&
               modifiers == other.modifiers && repeat == other.repeat;
    }
};

// Used when a comparison fails. The modifiers are cast because a std::uint8_t would be streamed as
// a character and not as a number.
std::ostream& operator<<(std::ostream& out, const HeardKey& heard) {
    return out << "{" << heard.listener << " key=" << static_cast<int>(heard.key)
               << (heard.pressed ? " down" : " up") << " mods=" << static_cast<int>(heard.modifiers)
               << (heard.repeat ? " repeat" : "") << "}";
}

constexpr std::uint8_t kCtrlShift = KeyModifiers::CTRL | KeyModifiers::SHIFT;

class KeyboardEventTest : public testsupport::RunningSceneTest {
  protected:
    void SetUp() override {
        // The base class goes first, because the next line asks the director for its visible size.
        RunningSceneTest::SetUp();
        input = std::make_unique<engine::DesktopInput>(director()->getVisibleSize());
    }
    void TearDown() override {
        // Reverse order of SetUp: the input goes while the director it was made for is still
        // there.
        input.reset();
        RunningSceneTest::TearDown();
    }

    // A listener on `node` that writes down what it hears under `name`.
    EventListenerKeyboard* listen(const std::string& name, engine::Node* node) {
        auto* listener = EventListenerKeyboard::create();
        // The name is captured by value because the callback runs long after this call's argument
        // may be gone. The captured fixture has to outlive the listener.
        listener->onKeyPressed = [this, name](KeyCode key, Event* event) { record(name, key, event); };
        listener->onKeyReleased = [this, name](KeyCode key, Event* event) { record(name, key, event); };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }
    void record(const std::string& name, KeyCode key, Event* event) {
        // A failed ASSERT returns from this function, so the cast below is reached only for a
        // keyboard event.
        ASSERT_EQ(event->getType(), Event::Type::KEYBOARD);
        const auto* keyboard = static_cast<EventKeyboard*>(event);
        // The key reaches a listener twice, as an argument and inside the event, and both must
        // agree.
        EXPECT_EQ(keyboard->getKeyCode(), key);
        heard.push_back(
            {name, key, keyboard->isPressed(), keyboard->getModifiers().flags(), keyboard->isRepeat()});
    }

    std::unique_ptr<engine::DesktopInput> input;
    // In order of delivery and not cleared between keys, so an expectation covers everything heard
    // since the test began.
    std::vector<HeardKey> heard;
};

TEST_F(KeyboardEventTest, PressesRepeatsAndReleasesArriveWithTheirModifiers) {
    listen("scene", scene);
    input->keyPressed(KeyCode::KEY_R, KeyModifiers(KeyModifiers::CTRL), false);
    input->keyPressed(KeyCode::KEY_R, KeyModifiers(KeyModifiers::CTRL), true);
    // A release reports the modifiers held at that moment, not those of the press: Shift has
    // joined Ctrl here.
    input->keyReleased(KeyCode::KEY_R, KeyModifiers(kCtrlShift));
    // Four calls are made but three entries expected, since this one must not be delivered.
    input->keyPressed(KeyCode::KEY_NONE, KeyModifiers(), false);  // a key without an engine name
    const std::vector<HeardKey> expected = {
        {"scene", KeyCode::KEY_R, true, KeyModifiers::CTRL, false},
        {"scene", KeyCode::KEY_R, true, KeyModifiers::CTRL, true},
        {"scene", KeyCode::KEY_R, false, kCtrlShift, false},
    };
    EXPECT_EQ(heard, expected);
}

TEST_F(KeyboardEventTest, OnlyRunningEnabledListenersHearLatestDrawnFirst) {
    engine::Node* below = engine::Node::create();
    engine::Node* above = engine::Node::create();
    scene->addChild(below, 1);
    scene->addChild(above, 2);
    engine::Node* offStage = engine::Node::create();  // never added to a running scene
    // No parent holds this node, so the test takes a reference of its own and gives it back at the
    // end.
    offStage->retain();
    listen("scene", scene);
    listen("below", below);
    listen("above", above);
    listen("off stage", offStage);
    // Shares its node with a listener that does hear the key, so only setEnabled(false) can
    // explain its silence.
    EventListenerKeyboard* disabled = listen("disabled", above);
    disabled->setEnabled(false);

    input->keyPressed(KeyCode::KEY_TAB, KeyModifiers(), false);
    // The children have z-orders 2 and 1 and are drawn over the scene, so the key travels from the
    // topmost node down to the scene itself.
    const std::vector<HeardKey> expected = {
        {"above", KeyCode::KEY_TAB, true, 0, false},
        {"below", KeyCode::KEY_TAB, true, 0, false},
        {"scene", KeyCode::KEY_TAB, true, 0, false},
    };
    EXPECT_EQ(heard, expected);
    // Done before the release, while the pointer is sure to be valid.
    director()->getEventDispatcher()->removeEventListenersForTarget(offStage);
    offStage->release();
}

TEST_F(KeyboardEventTest, StoppingTheEventAndRemovingListenersMidwaySpareTheRest) {
    engine::Node* above = engine::Node::create();
    scene->addChild(above, 1);
    EventListenerKeyboard* lower = listen("scene", scene);
    auto* upper = EventListenerKeyboard::create();
    int upperPresses = 0;
    // Locals are captured by reference, so this may run only while the test body does. The first
    // Delete press takes the listener off before the body ends.
    upper->onKeyPressed = [&](KeyCode key, Event* event) {
        ++upperPresses;
        if (key == KeyCode::KEY_ESCAPE) {
            event->stopPropagation();
        } else if (key == KeyCode::KEY_DELETE) {
            // Removes itself and the listener after it while the key is being delivered.
            director()->getEventDispatcher()->removeEventListener(upper);
            // The callback is still running after removing its own listener and reads its captures
            // here, so the listener has to stay alive until the call returns.
            director()->getEventDispatcher()->removeEventListener(lower);
        }
    };
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(upper, above);

    input->keyPressed(KeyCode::KEY_ESCAPE, KeyModifiers(), false);
    EXPECT_EQ(upperPresses, 1);
    EXPECT_TRUE(heard.empty()) << "a stopped key goes no further";

    input->keyPressed(KeyCode::KEY_DELETE, KeyModifiers(), false);
    EXPECT_EQ(upperPresses, 2);
    EXPECT_TRUE(heard.empty()) << "a listener removed during the key does not hear it";
    // Both listeners are gone by now: the count stays at 2 and the dispatcher holds none.
    input->keyPressed(KeyCode::KEY_DELETE, KeyModifiers(), false);
    EXPECT_EQ(upperPresses, 2);
    EXPECT_EQ(director()->getEventDispatcher()->listenerCount(), 0u);
}

TEST_F(KeyboardEventTest, AKeyDispatchedFromAKeyCallbackReachesEveryListenerToo) {
    engine::Node* above = engine::Node::create();
    scene->addChild(above, 1);
    listen("scene", scene);
    auto* relay = EventListenerKeyboard::create();
    relay->onKeyPressed = [&](KeyCode key, Event*) {
        if (key == KeyCode::KEY_F1) {
            // Starts a second delivery inside the first. The relay hears F2 as well, but acts only
            // on F1, which ends the recursion.
            input->keyPressed(KeyCode::KEY_F2, KeyModifiers(), false);
        }
    };
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(relay, above);
    input->keyPressed(KeyCode::KEY_F1, KeyModifiers(), false);
    // F2 comes first because its delivery runs to the end inside the relay's callback; only then
    // does F1 move on to the scene's listener.
    const std::vector<HeardKey> expected = {
        {"scene", KeyCode::KEY_F2, true, 0, false},
        {"scene", KeyCode::KEY_F1, true, 0, false},
    };
    EXPECT_EQ(heard, expected);
}

// [SECTION] SDL's names for keys -------------------------------------------------------------------

struct SdlKeyCase {
    SDL_Keycode sdl;
    KeyCode engine;
};

TEST(SdlKeysTest, KeysTranslateToTheEnginesNames) {
    // Covers three kinds of translation: keypad keys stay apart from their main counterparts, a
    // left or right modifier key becomes the one engine key, and keys the engine does not name
    // become KEY_NONE.
    const SdlKeyCase cases[] = {
        {SDLK_a, KeyCode::KEY_A},
        {SDLK_q, KeyCode::KEY_Q},
        {SDLK_r, KeyCode::KEY_R},
        {SDLK_z, KeyCode::KEY_Z},
        {SDLK_0, KeyCode::KEY_0},
        {SDLK_9, KeyCode::KEY_9},
        {SDLK_F1, KeyCode::KEY_F1},
        {SDLK_F5, KeyCode::KEY_F5},
        {SDLK_F11, KeyCode::KEY_F11},
        {SDLK_F12, KeyCode::KEY_F12},
        {SDLK_LEFT, KeyCode::KEY_LEFT_ARROW},
        {SDLK_RIGHT, KeyCode::KEY_RIGHT_ARROW},
        {SDLK_UP, KeyCode::KEY_UP_ARROW},
        {SDLK_DOWN, KeyCode::KEY_DOWN_ARROW},
        {SDLK_HOME, KeyCode::KEY_HOME},
        {SDLK_BACKSPACE, KeyCode::KEY_BACKSPACE},
        {SDLK_TAB, KeyCode::KEY_TAB},
        {SDLK_RETURN, KeyCode::KEY_ENTER},
        {SDLK_KP_ENTER, KeyCode::KEY_KP_ENTER},
        {SDLK_SPACE, KeyCode::KEY_SPACE},
        {SDLK_ESCAPE, KeyCode::KEY_ESCAPE},
        {SDLK_PLUS, KeyCode::KEY_PLUS},
        {SDLK_EQUALS, KeyCode::KEY_EQUAL},
        {SDLK_MINUS, KeyCode::KEY_MINUS},
        {SDLK_KP_PLUS, KeyCode::KEY_KP_PLUS},
        {SDLK_KP_MINUS, KeyCode::KEY_KP_MINUS},
        {SDLK_LCTRL, KeyCode::KEY_CTRL},
        {SDLK_RSHIFT, KeyCode::KEY_SHIFT},
        {SDLK_F13, KeyCode::KEY_NONE},
        {SDLK_CAPSLOCK, KeyCode::KEY_NONE},
    };
    for (const SdlKeyCase& c : cases) {
        EXPECT_EQ(engine::keyCodeFromSdl(c.sdl), c.engine) << "SDL key " << SDL_GetKeyName(c.sdl);
    }
}

TEST(SdlKeysTest, LeftAndRightModifiersAreOneModifierEach) {
    // SDL has a separate bit for each side of the keyboard, while the engine has one bit per
    // modifier. The combined row checks that two modifiers held together both survive.
    const struct {
        Uint16 sdl;
        std::uint8_t engine;
    } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LCTRL, KeyModifiers::CTRL},
        {KMOD_RCTRL, KeyModifiers::CTRL},
        {KMOD_LSHIFT | KMOD_RALT, KeyModifiers::SHIFT | KeyModifiers::ALT},
        {KMOD_RGUI, KeyModifiers::SUPER},
        {KMOD_NUM | KMOD_CAPS, 0},  // locks are no modifiers
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::keyModifiersFromSdl(c.sdl).flags(), c.engine) << "SDL modifiers " << c.sdl;
    }
}

}  // namespace
