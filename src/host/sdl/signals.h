// SIGINT and SIGTERM as quit requests, taken by a thread of their own.
#pragma once

#include <signal.h>

// Blocks both signals on the calling thread; every thread started from it inherits the mask.
void block_quit_signals(sigset_t* set);
// Starts the thread that waits for them. `on_signal` asks the program to quit and returns
// whether a quit had already been asked for; a second signal while the first still waits for
// the program ends the process at once.
void watch_quit_signals(sigset_t set, bool (*on_signal)());
