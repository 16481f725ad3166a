// The keyboard buffer both hosts keep: 15 keystrokes, as on the PC BIOS. A key typed while the
// buffer is full is dropped.
#pragma once

#include <array>

#include "host/keys.h"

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
