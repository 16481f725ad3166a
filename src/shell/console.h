// Console, sound and clock services: what the program takes from DOS and the console library.
// Game code calls these and the graphics library only; both reach the machine through the host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// Keyboard. `getch` blocks and returns a character code without echo; an extended key gives 0
// first and its scan code on the next call. `kbhit` is non-zero when a code is waiting (the
// second code of an extended key included) and consumes nothing.
int getch();
int kbhit();

// Waits and the speaker.
void delay(unsigned ms);
void sound(unsigned hz);
void nosound();

// DOS function 0x2C: the time of day.
struct time_of_day {
    std::int16_t hour;       // 0..23
    std::int16_t minute;     // 0..59
    std::int16_t second;     // 0..59
    std::int16_t hundredths; // 0..99
};
time_of_day gettime();

// Zeroed heap blocks; null when memory is short.
void* farcalloc(unsigned long count, unsigned long size);
void farfree(void* block);

// Text screen output, used only while graphics mode is not active.
int puts(const char* text); // adds a line break
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program at once with that status: the screen closed, the sound stopped, the output
// flushed. Callable from anywhere in the program.
[[noreturn]] void exit(int status);

// For tests: the next `successes` calls of farcalloc succeed, every later one returns null.
// A negative count (the default) never fails.
void fail_allocations_after(int successes);

// For tests: back to a fresh start (no scan code pending, no tone on, allocations never fail).
// The scripted host's reset calls it.
void reset_console();

} // namespace dos
