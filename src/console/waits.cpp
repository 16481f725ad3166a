// Every wait of the program, written once over the host's clock, its stamped keys and its one
// way to sleep (host.h): the two-step key protocol, the polls, the delays with their chained
// deadlines, the waits for a key for a time or until a time of day, the time of day itself, and
// the quit request, acted on at a wait.
//
// The rules, which every host then keeps alike:
//   - a key counts for a wait when it came before the wait's deadline; one that comes at the
//     deadline or later is left for the next reader (so the intro's hold, which looks for the
//     last time a millisecond before its end, leaves a key of that last millisecond alone, and
//     the game's wait for the next tenth leaves a key of that tenth to be read after the clock
//     has been looked at);
//   - a delay, or a wait for a key for a time, that begins within the host's wake-up lateness
//     of the previous one's deadline counts from that deadline, so a fade's 64 steps last
//     64 steps however late each wake-up;
//   - the time of day is the wall clock's as read once, carried on by the host's steady clock,
//     so a running game's clock never follows a change of the wall clock;
//   - a quit request is acted on at the program's next wait, and waits while a file is being
//     changed (hold_quit).
#include <cstdint>

#include "console/console.h"
#include "console/key_source.h"
#include "host/host.h"
#include "host/time_of_day.h"

namespace {

constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

// The scan code of an extended key whose 0 getch has already handed out.
int pending_scan = -1;
// A poll that finds no key may wait a moment only in a tight polling loop: a loop that delays
// (or reads a key) between its polls is paced by that alone.
bool paced_since_poll = false;
// The previous delay's deadline, for the next one to chain to.
std::int64_t last_deadline = -day_ms;

dos::quit_handler on_quit = nullptr;
int quit_holds = 0;        // hold_quit(true) calls not yet matched
bool quit_waiting = false; // a request came while held

void end_on_quit() {
    if (on_quit != nullptr) on_quit();
    dos::exit(0);
}

// At every wait: a request not yet seen ends the program, or waits for the holds to go.
void look_for_quit() {
    if (!dos::source::quit_requested()) return;
    if (quit_holds > 0) {
        quit_waiting = true;
        return;
    }
    end_on_quit();
}

using dos::source::ms_of_day;

host_time reading_at(std::int64_t now) {
    const std::int64_t ms = ms_of_day(now);
    return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

// Whether a key is waiting that came before `deadline`.
bool key_before(std::int64_t deadline) {
    host_key key;
    std::int64_t arrived = 0;
    return dos::source::peek_key(&key, &arrived) && arrived < deadline;
}

// Sleeps until `deadline`, or with `for_key` until a key that came before it is waiting: true
// for such a key. The keys are looked at once more at the deadline, so a key's own moment
// decides, never the order in which the host woke.
bool sleep_until(std::int64_t deadline, bool for_key) {
    for (;;) {
        look_for_quit();
        if (for_key && key_before(deadline)) return true;
        if (dos::source::now_ms() >= deadline) return for_key && key_before(deadline);
        dos::source::sleep(deadline, for_key);
    }
}

// The deadline `ms` after the previous one's when this wait follows it at once, else after now.
std::int64_t chained_deadline(unsigned ms) {
    const std::int64_t now = dos::source::now_ms();
    const std::int64_t behind = now - last_deadline;
    const bool follows = behind >= 0 && behind <= dos::source::wake_lateness_ms();
    last_deadline = (follows ? last_deadline : now) + ms;
    return last_deadline;
}

} // namespace

namespace dos {

int getch() {
    if (pending_scan >= 0) {
        const int scan = pending_scan;
        pending_scan = -1;
        return scan;
    }
    paced_since_poll = true;
    host_key key;
    std::int64_t arrived = 0;
    for (;;) {
        look_for_quit();
        if (dos::source::peek_key(&key, &arrived)) break;
        dos::source::sleep(host_forever, true);
    }
    dos::source::take_key(false);
    if (!key.extended) return key.code;
    pending_scan = key.scan;
    return 0;
}

int key_waiting() {
    const bool tight_loop = !paced_since_poll;
    paced_since_poll = false;
    look_for_quit();
    host_key key;
    std::int64_t arrived = 0;
    if (dos::source::peek_key(&key, &arrived)) return 1;
    // A tight loop spends a millisecond here, so that it costs nothing while it waits; a key
    // that comes meanwhile is the next look's.
    if (tight_loop) sleep_until(dos::source::polling_deadline(dos::source::now_ms()), false);
    return 0;
}

int kbhit() {
    return pending_scan >= 0 ? 1 : key_waiting();
}

int take_whole_key() {
    paced_since_poll = true;
    for (;;) {
        look_for_quit();
        host_key key;
        std::int64_t arrived = 0;
        if (dos::source::peek_key(&key, &arrived)) {
            dos::source::take_key(true);
            return key.extended ? 0 : key.code;
        }
        dos::source::sleep(host_forever, true);
    }
}

// As `ms` rounds of a look at the keys and delay(1): the last look comes a millisecond before
// the end, which a key of the last millisecond misses; the time is counted as delays count it.
int kbhit_within(unsigned ms) {
    if (pending_scan >= 0) return 1;
    paced_since_poll = true; // its rounds end with a delay
    if (ms == 0) return 0;   // no round: nothing is looked at
    return sleep_until(chained_deadline(ms), true) ? 1 : 0;
}

// As kbhit() over and over until the time of day reads t, looked at before the keys each time.
int kbhit_until(const time_of_day& t) {
    if (pending_scan >= 0) return 1;
    // Right after a delay or a key read the first look does not wait, as kbhit's would not.
    if (paced_since_poll) {
        paced_since_poll = false;
        look_for_quit();
        host_key key;
        std::int64_t arrived = 0;
        if (dos::source::peek_key(&key, &arrived)) return 1;
    }
    const host_time wanted{t.hour, t.minute, t.second, t.hundredths};
    const std::int64_t now = dos::source::now_ms();
    look_for_quit();
    if (time_of_day_reached(reading_at(now), wanted)) return 0;
    std::int64_t to_go = static_cast<std::int64_t>(hundredths_of_day(wanted)) * 10 - ms_of_day(now);
    if (to_go <= 0) to_go += day_ms;
    return sleep_until(now + to_go, true) ? 1 : 0;
}

void delay(unsigned ms) {
    paced_since_poll = true;
    sleep_until(chained_deadline(ms), false);
}

time_of_day gettime() {
    const host_time now = reading_at(dos::source::now_ms());
    return {static_cast<std::int16_t>(now.hour), static_cast<std::int16_t>(now.minute),
            static_cast<std::int16_t>(now.second), static_cast<std::int16_t>(now.hundredths)};
}

std::int64_t steady_ms() {
    return source::now_ms();
}

void set_quit_handler(quit_handler handler) {
    on_quit = handler;
}

void hold_quit(bool held) {
    if (held) {
        ++quit_holds;
        return;
    }
    if (quit_holds > 0) --quit_holds;
    if (quit_holds == 0 && quit_waiting) {
        quit_waiting = false;
        end_on_quit();
    }
}

void reset_clock_and_keys() {
    pending_scan = -1;
    paced_since_poll = false;
    last_deadline = -day_ms;
    dos::source::reset();
    on_quit = nullptr;
    quit_holds = 0;
    quit_waiting = false;
}

} // namespace dos
