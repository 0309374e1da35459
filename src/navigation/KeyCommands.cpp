/*
 * Turns a key and its modifiers into a navigation command, as a plain lookup that keeps no state.
 * The key's meaning is found first; a press that is a repeat from a held key is then let through
 * only if that command may repeat. Unmapped keys, unsuitable modifiers and refused repeats all
 * come out as KeyCommand::None, so a caller has a single value for "nothing to do". With Ctrl and
 * Alt held together, every key gives None.
 */
#include "navigation/KeyCommands.h"

namespace velnorzui {

using engine::KeyCode;
using engine::KeyModifiers;

namespace {

// The default answers false, so a command added to the enum fires once per press until it is
// listed here.
bool repeatsWhileHeld(KeyCommand command) {
    switch (command) {
        case KeyCommand::PanLeft:
        case KeyCommand::PanRight:
        case KeyCommand::PanUp:
        case KeyCommand::PanDown:
        case KeyCommand::ZoomIn:
        case KeyCommand::ZoomOut:
        case KeyCommand::FocusNext:
        case KeyCommand::FocusPrevious:
            return true;
        default:
            return false;
    }
}

KeyCommand commandFor(KeyCode key, KeyModifiers modifiers) {
    const bool ctrl = modifiers.has(KeyModifiers::CTRL);
    const bool alt = modifiers.has(KeyModifiers::ALT);
    // Shift is left out on purpose of this test: Shift+Left still pans. Only Tab, F5 and R look at
    // Shift, to choose between two commands.
    const bool plain = !ctrl && !alt;
    switch (key) {
        case KeyCode::KEY_LEFT_ARROW:
            // Has to come before the plain test, which would turn Alt+Left into None.
            if (alt && !ctrl) {
                return KeyCommand::Back;
            }
            return plain ? KeyCommand::PanLeft : KeyCommand::None;
        case KeyCode::KEY_RIGHT_ARROW:
            if (alt && !ctrl) {
                return KeyCommand::Forward;
            }
            return plain ? KeyCommand::PanRight : KeyCommand::None;
        case KeyCode::KEY_UP_ARROW:
            return plain ? KeyCommand::PanUp : KeyCommand::None;
        case KeyCode::KEY_DOWN_ARROW:
            return plain ? KeyCommand::PanDown : KeyCommand::None;
        // '+' is Shift and '=' on many layouts, a key of its own on others.
        case KeyCode::KEY_PLUS:
        case KeyCode::KEY_EQUAL:
        case KeyCode::KEY_KP_PLUS:
            // Looser than plain: Ctrl with the key zooms just as the key alone does, and only Alt
            // blocks it.
            return alt ? KeyCommand::None : KeyCommand::ZoomIn;
        case KeyCode::KEY_MINUS:
        case KeyCode::KEY_KP_MINUS:
            return alt ? KeyCommand::None : KeyCommand::ZoomOut;
        case KeyCode::KEY_TAB:
            if (!plain) {
                return KeyCommand::None;
            }
            return modifiers.has(KeyModifiers::SHIFT) ? KeyCommand::FocusPrevious : KeyCommand::FocusNext;
        case KeyCode::KEY_ENTER:
        case KeyCode::KEY_KP_ENTER:
        case KeyCode::KEY_SPACE:
            return plain ? KeyCommand::ActivateFocused : KeyCommand::None;
        case KeyCode::KEY_BACKSPACE:
            return plain ? KeyCommand::Back : KeyCommand::None;
        case KeyCode::KEY_HOME:
            // Alt does not block this one: Alt+Home still gives Home.
            return ctrl ? KeyCommand::None : KeyCommand::Home;
        case KeyCode::KEY_F5:
            if (!plain) {
                return KeyCommand::None;
            }
            return modifiers.has(KeyModifiers::SHIFT) ? KeyCommand::Reload : KeyCommand::Refresh;
        case KeyCode::KEY_R:
            // A bare R gives None, unlike a bare F5; once Ctrl is held, Shift picks Reload as it
            // does for F5.
            if (!ctrl || alt) {
                return KeyCommand::None;
            }
            return modifiers.has(KeyModifiers::SHIFT) ? KeyCommand::Reload : KeyCommand::Refresh;
        case KeyCode::KEY_L:
            return ctrl && !alt ? KeyCommand::OpenAddress : KeyCommand::None;
        case KeyCode::KEY_F:
            return ctrl && !alt ? KeyCommand::FindOnScreen : KeyCommand::None;
        case KeyCode::KEY_F3:
            return plain ? KeyCommand::FindNext : KeyCommand::None;
        case KeyCode::KEY_ESCAPE:
            return plain ? KeyCommand::ClosePanel : KeyCommand::None;
        case KeyCode::KEY_F11:
            return plain ? KeyCommand::ToggleFullScreen : KeyCommand::None;
        case KeyCode::KEY_Q:
            return ctrl && !alt ? KeyCommand::Quit : KeyCommand::None;
        default:
            return KeyCommand::None;
    }
}

}  // namespace

KeyCommand keyCommandFor(KeyCode key, KeyModifiers modifiers, bool repeat) {
    const KeyCommand command = commandFor(key, modifiers);
    // Holding Ctrl+R gives Refresh for the first press and None for each repeat, while holding
    // Left gives PanLeft every time.
    if (repeat && !repeatsWhileHeld(command)) {
        return KeyCommand::None;
    }
    return command;
}

}  // namespace velnorzui
