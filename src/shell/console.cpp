// Stand-in until this room's code lands.
#include "shell/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/host.h"

namespace dos {
// Waits, tones and the exit go to the host, heap and text calls to the C library, while the
// keyboard and clock give fixed answers: `kbhit` reports no key and the time of day is all zeros.
int getch() { return 0; }
int kbhit() { return 0; }
void delay(unsigned ms) { host_delay(ms); }
void sound(unsigned hz) { host_sound_on(hz); }
void nosound() { host_sound_off(); }
time_of_day gettime() { return {}; }
void* farcalloc(unsigned long count, unsigned long size) { return std::calloc(count, size); }
void farfree(void* block) { std::free(block); }
int puts(const char* text) { return std::puts(text); }
int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The count is held in `n` because `va_end` must run before the return.
    int n = std::vprintf(format, args);
    va_end(args);
    return n;
}
void exit(int status) { host_exit(status); }
void fail_allocations_after(int) {}
} // namespace dos
