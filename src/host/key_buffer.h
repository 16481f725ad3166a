// The keyboard buffer both hosts keep: 15 keystrokes, as on the PC BIOS. A key typed while the
// buffer is full is dropped.
#pragma once

#include <array>

#include "host/host.h"

inline constexpr int key_buffer_capacity = 15;

struct key_buffer {
    std::array<host_key, key_buffer_capacity> keys{};
    int head = 0; // index of the oldest key
    int count = 0;
};

bool key_buffer_push(key_buffer& buffer, host_key key); // false when full: the key is dropped
bool key_buffer_peek(const key_buffer& buffer, host_key* key);
bool key_buffer_pop(key_buffer& buffer, host_key* key);
void key_buffer_clear(key_buffer& buffer);

// Character codes and the scan codes that extended keys give after their 0.
namespace keycode {
inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int esc = 27;
inline constexpr int space = 32;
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
} // namespace scancode

constexpr host_key plain_key(int code) {
    return host_key{static_cast<std::uint8_t>(code), 0, false};
}
constexpr host_key extended_key(int scan) {
    return host_key{0, static_cast<std::uint8_t>(scan), true};
}
