#pragma once

#include <cstdint>

#include "engine/events/KeyCode.h"

namespace engine {

// SDL's key symbols (`SDL_Keycode`, the key as the keyboard layout labels it) and modifier state
// (`SDL_Keymod`) in the engine's terms. A key the engine has no name for is KEY_NONE. Left and
// right modifier keys are one modifier each.
KeyCode keyCodeFromSdl(std::int32_t sdlKeycode);
KeyModifiers keyModifiersFromSdl(std::uint16_t sdlKeymod);

}  // namespace engine
