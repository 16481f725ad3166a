// Stand-in until this room's code lands.
#include "host/key_buffer.h"

bool key_buffer_push(key_buffer&, host_key) { return false; }
bool key_buffer_peek(const key_buffer&, host_key*) { return false; }
bool key_buffer_pop(key_buffer&, host_key*) { return false; }
void key_buffer_clear(key_buffer&) {}
