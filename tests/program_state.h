// The state the program starts in, for tests that run parts of it on the scripted host.
#pragma once

#include "console/console.h"
#include "host/posix_files.h"
#include "host/script/script_host.h"
#include "screen/graphics.h"
#include "screen/palette.h"

// The scripted host back at virtual time 0 with the given time of day and no keys, and the
// console as freshly started (no scan code pending, no tone, allocations never fail).
inline void fresh_scripted_run(host_time clock = {12, 0, 0, 0}) {
    scripted_reset(clock);
    test_seam::reset_console();
    test_seam::set_file_step_hook(nullptr);
}

// Graphics mode on the scripted host, so that its shots show what the library draws.
inline void open_scripted_display() {
    int driver = installuserdriver("SVGA256", nullptr);
    int mode = 2;
    initgraph(&driver, &mode, "");
}

// A fresh run (a run out of keys throws), a fresh graphics library with a black DAC, and the
// palette copy all zero.
inline void fresh_program_state() {
    fresh_scripted_run();
    scripted_set_end(scripted_end::throwing);
    test_seam::reset_graphics();
    rgb_paleta.fill(0);
}
