// The keyboard buffer every host keeps: 15 keystrokes, as on the PC BIOS, each with the moment
// it came on the host's clock (host_now_ms). A key typed while the buffer is full is dropped.
#pragma once

#include <array>
#include <cstdint>

#include "host/keys.h"

inline constexpr int key_buffer_capacity = 15;

struct key_buffer {
    std::array<host_key, key_buffer_capacity> keys{};
    std::array<std::int64_t, key_buffer_capacity> arrived_ms{};
    int head = 0; // index of the oldest key
    int count = 0;
};

// false when full: the key is dropped.
bool key_buffer_push(key_buffer& buffer, host_key key, std::int64_t arrived_ms = 0);
bool key_buffer_peek(const key_buffer& buffer, host_key* key, std::int64_t* arrived_ms = nullptr);
bool key_buffer_pop(key_buffer& buffer, host_key* key);
void key_buffer_clear(key_buffer& buffer);
