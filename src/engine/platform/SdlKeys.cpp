/*
 * Translates SDL's key symbols and modifier bits into the engine's own, with two functions that
 * keep no state and don't depend on each other. Letters, digits and function keys are turned by
 * their distance from the first key of their run, the rest through a switch. Input that matches
 * nothing gives KEY_NONE or no flag.
 */
#include "engine/platform/SdlKeys.h"

#include <SDL.h>

namespace engine {

namespace {

// Works only while KeyCode lists letters, digits and function keys in unbroken runs in SDL's
// order; a value inserted inside a run would shift the keys after it.
KeyCode offsetFrom(KeyCode first, std::int32_t steps) {
    return static_cast<KeyCode>(static_cast<std::int32_t>(first) + steps);
}

}  // namespace

KeyCode keyCodeFromSdl(std::int32_t sdlKeycode) {
    // SDL names letter keys by their lower-case character, with or without shift: SDLK_c is 99,
    // two past SDLK_a, so it becomes KEY_A + 2.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        return offsetFrom(KeyCode::KEY_A, sdlKeycode - SDLK_a);
    }
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) {
        return offsetFrom(KeyCode::KEY_0, sdlKeycode - SDLK_0);
    }
    // The run stops at F12 because SDL's F13 does not follow it directly; F13 and up end as
    // KEY_NONE.
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) {
        return offsetFrom(KeyCode::KEY_F1, sdlKeycode - SDLK_F1);
    }
    switch (sdlKeycode) {
        case SDLK_LEFT:
            return KeyCode::KEY_LEFT_ARROW;
        case SDLK_RIGHT:
            return KeyCode::KEY_RIGHT_ARROW;
        case SDLK_UP:
            return KeyCode::KEY_UP_ARROW;
        case SDLK_DOWN:
            return KeyCode::KEY_DOWN_ARROW;
        case SDLK_HOME:
            return KeyCode::KEY_HOME;
        case SDLK_END:
            return KeyCode::KEY_END;
        case SDLK_PAGEUP:
            return KeyCode::KEY_PG_UP;
        case SDLK_PAGEDOWN:
            return KeyCode::KEY_PG_DOWN;
        case SDLK_INSERT:
            return KeyCode::KEY_INSERT;
        case SDLK_DELETE:
            return KeyCode::KEY_DELETE;
        case SDLK_BACKSPACE:
            return KeyCode::KEY_BACKSPACE;
        case SDLK_TAB:
            return KeyCode::KEY_TAB;
        case SDLK_RETURN:
        case SDLK_RETURN2:
            return KeyCode::KEY_ENTER;
        case SDLK_ESCAPE:
            return KeyCode::KEY_ESCAPE;
        case SDLK_SPACE:
            return KeyCode::KEY_SPACE;
        case SDLK_PLUS:
            return KeyCode::KEY_PLUS;
        case SDLK_MINUS:
            return KeyCode::KEY_MINUS;
        case SDLK_EQUALS:
            return KeyCode::KEY_EQUAL;
        case SDLK_KP_PLUS:
            return KeyCode::KEY_KP_PLUS;
        case SDLK_KP_MINUS:
            return KeyCode::KEY_KP_MINUS;
        case SDLK_KP_ENTER:
            return KeyCode::KEY_KP_ENTER;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return KeyCode::KEY_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return KeyCode::KEY_CTRL;
        case SDLK_LALT:
        case SDLK_RALT:
            return KeyCode::KEY_ALT;
        case SDLK_LGUI:
        case SDLK_RGUI:
            return KeyCode::KEY_SUPER;
        default:
            return KeyCode::KEY_NONE;
    }
}

KeyModifiers keyModifiersFromSdl(std::uint16_t sdlKeymod) {
    std::uint8_t flags = 0;
    // KMOD_SHIFT and its like hold the left and the right bit together, so a non-zero result means
    // that at least one side is down. Caps lock and num lock bits are dropped.
    if ((sdlKeymod & KMOD_SHIFT) != 0) {
        flags |= KeyModifiers::SHIFT;
    }
    if ((sdlKeymod & KMOD_CTRL) != 0) {
        flags |= KeyModifiers::CTRL;
    }
    if ((sdlKeymod & KMOD_ALT) != 0) {
        flags |= KeyModifiers::ALT;
    }
    if ((sdlKeymod & KMOD_GUI) != 0) {
        flags |= KeyModifiers::SUPER;
    }
    return KeyModifiers(flags);
}

}  // namespace engine
