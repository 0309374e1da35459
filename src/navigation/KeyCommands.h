#pragma once

#include "engine/events/KeyCode.h"

namespace velnorzui {

// What a key press asks of a navigation scene. Pans and zooms move the view's targets, as the
// pointer does, and glide; the toolbar's commands do what its buttons do.
enum class KeyCommand {
    None,
    PanLeft,
    PanRight,
    PanUp,
    PanDown,
    ZoomIn,
    ZoomOut,
    FocusNext,
    FocusPrevious,
    ActivateFocused,
    Back,
    Forward,
    Home,
    Refresh,
    // Refresh that fetches the screen and its pictures whole, past what was kept of them.
    Reload,
    ClosePanel,
    OpenAddress,
    FindOnScreen,
    FindNext,
    ToggleFullScreen,
    Quit,
};

// The command a key stands for, with the modifiers held. A held key repeats only the commands
// that move something a step at a time (pans, zooms, focus); a repeated Enter, Backspace or
// refresh would tap, go back or reload again and again.
KeyCommand keyCommandFor(engine::KeyCode key, engine::KeyModifiers modifiers, bool repeat);

}  // namespace velnorzui
