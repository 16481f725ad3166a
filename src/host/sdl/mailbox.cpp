// The desktop host's mailbox (mailbox.h) and the ways of waking the main thread.
#include "host/sdl/mailbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

shared_state& shared = *new shared_state;
frame_handover& handover = *new frame_handover;

namespace {

Uint32 wake_event_type = 0;
int wake_fd = -1; // an eventfd the main thread waits on beside the X display's socket

} // namespace

void open_main_wake() {
    wake_event_type = SDL_RegisterEvents(1);
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

int main_wake_fd() {
    return wake_fd;
}

namespace {

bool write_wake_fd() {
    const std::uint64_t one = 1;
    return wake_fd >= 0 && write(wake_fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

} // namespace

void poke_main() {
    write_wake_fd();
}

void wake_main_locked() {
    shared.main_wake.notify_all();
    if (!shared.window_open) return;
    if (shared.display_fd >= 0 && write_wake_fd()) return;
    SDL_Event event{};
    event.type = wake_event_type;
    SDL_PushEvent(&event);
}
