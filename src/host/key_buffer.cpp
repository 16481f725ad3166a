// The 15-key ring every host keeps between the keyboard and the program.
#include "host/key_buffer.h"

bool key_buffer_push(key_buffer& buffer, host_key key, std::int64_t arrived_ms) {
    if (buffer.count == key_buffer_capacity) return false;
    // The free slot just past the newest key, wrapped round: with head 13 and count 4, keys fill
    // 13, 14, 0 and 1, so this gives 17 % 15 = 2.
    const int slot = (buffer.head + buffer.count) % key_buffer_capacity;
    buffer.keys[slot] = key;
    buffer.arrived_ms[slot] = arrived_ms;
    ++buffer.count;
    return true;
}

bool key_buffer_peek(const key_buffer& buffer, host_key* key, std::int64_t* arrived_ms) {
    if (buffer.count == 0) return false;
    *key = buffer.keys[buffer.head];
    if (arrived_ms != nullptr) *arrived_ms = buffer.arrived_ms[buffer.head];
    return true;
}

bool key_buffer_pop(key_buffer& buffer, host_key* key) {
    // Copies the key out before head moves past it; when empty, *key and the ring stay unchanged.
    if (!key_buffer_peek(buffer, key)) return false;
    buffer.head = (buffer.head + 1) % key_buffer_capacity;
    --buffer.count;
    return true;
}

void key_buffer_clear(key_buffer& buffer) {
    // Old keys stay in the arrays, unreachable while count is 0.
    buffer.head = 0;
    buffer.count = 0;
}
