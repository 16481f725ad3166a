// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT as quit requests, taken by a thread
// of their own.
#pragma once

#include <signal.h>

// Blocks them on the calling thread; every thread started from it inherits the mask. SIGXFSZ
// is ignored: a write beyond the file size limit then fails as a write, and the old file stays.
void block_quit_signals(sigset_t* set);
// Starts the thread that waits for them: each asks the program to quit. A second one while the
// first still waits changes nothing: a won time is saved first, whatever comes.
void watch_quit_signals(sigset_t set, void (*on_signal)());
