// The signal thread: SIGINT, SIGTERM, SIGHUP and SIGQUIT become quit requests that the program
// answers at a wait.
#include "host/sdl/signals.h"

#include <pthread.h>

#include <thread>

void block_quit_signals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
    sigaddset(set, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, set, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}

void watch_quit_signals(sigset_t set, void (*on_signal)()) {
    std::thread([set, on_signal] {
        for (;;) {
            int signal_number = 0;
            if (sigwait(&set, &signal_number) == 0) on_signal();
        }
    }).detach();
}
