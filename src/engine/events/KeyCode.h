#pragma once

#include <cstdint>

namespace engine {

// Keys as the engine names them, whatever the platform calls them. Letters, digits and function
// keys run in order, so a platform may translate them by offset.
enum class KeyCode : std::uint16_t {
    KEY_NONE = 0,
    KEY_A,
    KEY_B,
    KEY_C,
    KEY_D,
    KEY_E,
    KEY_F,
    KEY_G,
    KEY_H,
    KEY_I,
    KEY_J,
    KEY_K,
    KEY_L,
    KEY_M,
    KEY_N,
    KEY_O,
    KEY_P,
    KEY_Q,
    KEY_R,
    KEY_S,
    KEY_T,
    KEY_U,
    KEY_V,
    KEY_W,
    KEY_X,
    KEY_Y,
    KEY_Z,
    KEY_0,
    KEY_1,
    KEY_2,
    KEY_3,
    KEY_4,
    KEY_5,
    KEY_6,
    KEY_7,
    KEY_8,
    KEY_9,
    KEY_F1,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
    KEY_LEFT_ARROW,
    KEY_RIGHT_ARROW,
    KEY_UP_ARROW,
    KEY_DOWN_ARROW,
    KEY_HOME,
    KEY_END,
    KEY_PG_UP,
    KEY_PG_DOWN,
    KEY_INSERT,
    KEY_DELETE,
    KEY_BACKSPACE,
    KEY_TAB,
    KEY_ENTER,
    KEY_ESCAPE,
    KEY_SPACE,
    KEY_PLUS,
    KEY_MINUS,
    KEY_EQUAL,
    KEY_KP_PLUS,
    KEY_KP_MINUS,
    KEY_KP_ENTER,
    KEY_SHIFT,
    KEY_CTRL,
    KEY_ALT,
    KEY_SUPER,
};

// The modifier keys held with a key, left and right alike.
class KeyModifiers {
  public:
    enum Flag : std::uint8_t { SHIFT = 1, CTRL = 2, ALT = 4, SUPER = 8 };

    constexpr KeyModifiers() = default;
    constexpr explicit KeyModifiers(std::uint8_t flags) : _flags(flags) {}

    constexpr bool has(Flag flag) const { return (_flags & flag) != 0; }
    constexpr bool none() const { return _flags == 0; }
    constexpr std::uint8_t flags() const { return _flags; }
    constexpr bool operator==(const KeyModifiers& other) const { return _flags == other._flags; }
    constexpr bool operator!=(const KeyModifiers& other) const { return _flags != other._flags; }

  private:
    std::uint8_t _flags = 0;
};

}  // namespace engine
