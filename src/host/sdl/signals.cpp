// The signal thread: SIGINT and SIGTERM become quit requests that the program answers at a wait.
#include "host/sdl/signals.h"

#include <pthread.h>

#include <cstdlib>
#include <thread>

void block_quit_signals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, set, nullptr);
}

void watch_quit_signals(sigset_t set, bool (*on_signal)()) {
    std::thread([set, on_signal] {
        for (;;) {
            int signal_number = 0;
            if (sigwait(&set, &signal_number) != 0) continue;
            if (on_signal()) std::_Exit(128 + signal_number);
        }
    }).detach();
}
