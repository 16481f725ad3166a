// The key codes the program and its hosts speak: one keystroke as the PC BIOS keeps it, the
// character codes in use, and the scan codes that extended keys give after their 0.
#pragma once

#include <cstdint>

// Either a plain character code (extended == false, code 1..255, or 0 through `key code 0`) or
// an extended key that the console hands out as 0 followed by `scan`.
struct host_key {
    std::uint8_t code;
    std::uint8_t scan;
    bool extended;
};

namespace keycode {
inline constexpr int extended = 0; // the first code of an extended key
inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int esc = 27;
inline constexpr int space = 32;
inline constexpr int pause = 'p';
} // namespace keycode

namespace scancode {
inline constexpr int f1 = 59; // F1..F10 are 59..68
inline constexpr int home = 71;
inline constexpr int up = 72;
inline constexpr int pgup = 73;
inline constexpr int left = 75;
inline constexpr int right = 77;
inline constexpr int end = 79;
inline constexpr int down = 80;
inline constexpr int pgdn = 81;
inline constexpr int ins = 82;
inline constexpr int del = 83;
inline constexpr int f11 = 133;
inline constexpr int f12 = 134;
// Beyond every scan code of the BIOS: no keyboard gives these. A tap or click on a peg's column
// in a running game (see host_pointer_region) is 0 followed by 240 + the peg's number (0..2).
inline constexpr int tap_peg_first = 240;
} // namespace scancode

constexpr host_key plain_key(int code) {
    return host_key{static_cast<std::uint8_t>(code), 0, false};
}
constexpr host_key extended_key(int scan) {
    return host_key{0, static_cast<std::uint8_t>(scan), true};
}
