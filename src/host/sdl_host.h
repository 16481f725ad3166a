// The SDL2 host's process entry: the main thread owns SDL (window, events, presenting) and
// runs the program on a thread of its own.
#pragma once

[[noreturn]] void sdl_host_run();
