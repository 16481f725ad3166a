// The main thread's wait on X11 (x_fast.h): poll on the display's socket and the eventfd, so
// that a request from the program thread wakes it with one write rather than an X request sent
// round through the display.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "host/sdl/x_fast.h"
#include "host/sdl/x_window.h"

x_wake x_wait(int display_fd, int wake_fd, int extra_fd, int timeout_ms) {
    x_wake wake;
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || x_events_waiting()) {
        wake.display = true;
        return wake;
    }
    std::array<pollfd, 3> waits{
        {{display_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}, {extra_fd, POLLIN, 0}}};
    const nfds_t count = extra_fd >= 0 ? 3 : 2;
    if (poll(waits.data(), count, timeout_ms) <= 0) return wake;
    wake.display = waits[0].revents != 0;
    wake.woken = (waits[1].revents & POLLIN) != 0;
    wake.extra = count == 3 && waits[2].revents != 0;
    if (wake.woken) {
        std::uint64_t wakes = 0; // how many there were does not matter, only that it is cleared
        [[maybe_unused]] const ssize_t taken = read(wake_fd, &wakes, sizeof wakes);
    }
    return wake;
}
