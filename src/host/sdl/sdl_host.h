// The SDL2 host's process entry: the main thread owns SDL (window, events, the plain present)
// and runs the program on a thread of its own, which presents on X itself (main_thread.h,
// x_fast.h).
//
// With TUMBO_TIMING_LOG=FILE in the environment the host writes one line per event to FILE,
// milliseconds since the start first: "0.000 zero-at SECONDS.MICROS" (the wall-clock time of
// that start), "T window" once the window is mapped, "T renderer ..." (how frames are shown:
// "renderer none, scaled by the game", "renderer none, scaled by the X server", "renderer none,
// window surface", or SDL's renderer's name), "T key CODE [SCAN]" when a key reaches the buffer,
// "T dropped CODE [SCAN]" when the buffer was full, "T screen NAME" when the program waits on
// another screen, "T present" when the whole window has been presented and "T present FIRST
// LAST" when only those rows were, "T unchanged" for a frame that changed nothing, "T
// fullscreen" / "T windowed" after Alt+Enter. Benchmarks and tests read it.
#pragma once

// Runs `program` on its own thread; its return value is the exit status.
[[noreturn]] void sdl_host_run(int (*program)());
