// The 15-key ring both hosts keep between the keyboard and the program.
#include "host/key_buffer.h"

bool key_buffer_push(key_buffer& buffer, host_key key) {
    if (buffer.count == key_buffer_capacity) return false;
    buffer.keys[(buffer.head + buffer.count) % key_buffer_capacity] = key;
    ++buffer.count;
    return true;
}

bool key_buffer_peek(const key_buffer& buffer, host_key* key) {
    if (buffer.count == 0) return false;
    *key = buffer.keys[buffer.head];
    return true;
}

bool key_buffer_pop(key_buffer& buffer, host_key* key) {
    if (!key_buffer_peek(buffer, key)) return false;
    buffer.head = (buffer.head + 1) % key_buffer_capacity;
    --buffer.count;
    return true;
}

void key_buffer_clear(key_buffer& buffer) {
    buffer.head = 0;
    buffer.count = 0;
}
