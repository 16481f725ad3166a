// The desktop host's main thread (sdl_host.h starts it): it owns SDL, opens and closes the
// window when the program thread asks, turns SDL's events into keys and quit requests, draws
// the frames the plain SDL present is handed, and ends the process.
#pragma once

bool on_main_thread();
// Ends the process with `status`, the speaker and the window closed first. Main thread.
[[noreturn]] void end_process(int status);
