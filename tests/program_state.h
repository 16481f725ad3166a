// The state the program starts in, for tests that run parts of it on the scripted host:
// virtual time 0 with no keys (a run out of keys throws), a fresh graphics library with a black
// DAC, and the palette copy all zero.
#pragma once

#include "host/script_host.h"
#include "screen/graphics.h"
#include "screen/palette.h"

inline void fresh_program_state() {
    scripted_reset();
    scripted_set_end(scripted_end::throwing);
    graphics_reset();
    rgb_paleta.fill(0);
}
