// The browser host's side of host.h. The page (page/page.js) keeps the canvas, the key queue,
// the speaker and the clock; the functions it offers the program are declared below and
// defined in page/web_imports.js. Only tumbo_page_wait suspends the program (Asyncify) for its
// waits: every wait of the program ends there, and that is where the frame is shown
// (web_present.cpp; the lock on the score directory suspends it too, briefly, between two tabs).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <emscripten.h>
#include <string>
#include <string_view>

#include "host/key_buffer.h"
#include "host/time_of_day.h"
#include "host/web/web_host.h"
#include "host/web/web_present.h"

extern "C" {
void tumbo_page_open_display();
void tumbo_page_close_display();
// Suspends the program until the page's clock reaches `deadline_ms` (never when negative), or
// until a key arrives when `wake_on_key` is non-zero.
void tumbo_page_wait(double deadline_ms, int wake_on_key);
void tumbo_page_language(char* out, int size); // "en" or "sk"
double tumbo_page_now_ms();                    // the page's steady clock
// How far a run of one-millisecond waits may go ahead of the clock before it sleeps: 0 on the
// test clock, which moves only when the program sleeps.
double tumbo_page_run_ahead_ms();
// The time of day in milliseconds since midnight.
double tumbo_page_time_of_day_ms();
// The next key name the page has queued, copied into `out` (at most `size` bytes with its
// terminating zero); 0 when none is queued.
int tumbo_page_take_key(char* out, int size);
void tumbo_page_sound(unsigned hz); // 0 is silence
void tumbo_page_write_text(const char* text);
void tumbo_page_notice(const char* text); // a line beside the screen
void tumbo_page_exit(int status);
// The screen that now waits for keys, the names of its keys, one a line, and its pointer
// regions, one a line as "LEFT RIGHT NAME" (frame columns, inclusive, and the key's name).
void tumbo_page_screen(const char* screen, const char* key_names, const char* regions);
// Suspends the program until this tab holds the lock on the score directory (shared or
// exclusive) and has read in its newest saved copy; at once where the browser has no Web Locks
// or keeps no scores.
void tumbo_page_lock_scores(int exclusive);
void tumbo_page_unlock_scores();
// The won time the table shows, kept where a closed tab cannot lose it (level 0 forgets it);
// and, at the start, one that a run which ended so left: its level (0 for none) and texts.
void tumbo_page_keep_unsaved(int level, const char* time, const char* name);
int tumbo_page_take_unsaved(char* time, int time_size, char* name, int name_size);
}

namespace {

// Browsers stretch chained timers to 4 ms or more, so a run of short waits (the intro's holds
// of one millisecond each) keeps its pace by chaining each deadline to the previous one while
// the page is no further behind than this; a later wait starts from the present.
constexpr double chain_window_ms = 8.0;

struct web_state {
    bool display_open = false;
    double last_deadline = -1.0e12;
    key_buffer buffer;
    std::string screen_keys;
    std::string screen_regions;
};

web_state& state() {
    static web_state s;
    return s;
}

// Keys the page queued while the program was away enter the 15-key buffer in the order typed;
// those that find the buffer full are dropped, as they would have been when typed.
void take_queued_keys() {
    web_state& s = state();
    char name[32];
    while (tumbo_page_take_key(name, sizeof name) != 0) {
        host_key key;
        if (web_key_from_name(name, &key)) key_buffer_push(s.buffer, key);
    }
}

// The deadline `ms` after the previous one while the page keeps up, else after the present.
double next_deadline(unsigned ms) {
    web_state& s = state();
    const double now = tumbo_page_now_ms();
    // Ahead of the clock by no more than a polling run's lead (or a poll that a key ended
    // early) counts as keeping up too.
    const double behind = now - s.last_deadline;
    const bool keeping_up = behind < chain_window_ms && -behind <= tumbo_page_run_ahead_ms() + 1;
    s.last_deadline = (keeping_up ? s.last_deadline : now) + ms;
    return s.last_deadline;
}

// Sleeps to the deadline (or the first key, when asked); a deadline already past costs no
// sleep, which is how a chain of short waits catches up. The one-millisecond waits of a polling
// loop (an intro hold, a running game) go a little ahead of the clock and then sleep the lead
// off in one go: a dozen waits to each wake-up of the page instead of about three, for a key
// answered at most that lead later.
void wait_until(double deadline, bool wake_on_key, bool polling_pace = false) {
    const double lead = polling_pace ? tumbo_page_run_ahead_ms() : 0.0;
    if (deadline >= 0 && tumbo_page_now_ms() + lead >= deadline) {
        take_queued_keys();
        return;
    }
    present_if_changed();
    tumbo_page_wait(deadline, wake_on_key ? 1 : 0);
    take_queued_keys();
}

// The screens by the names the page knows them by, in the order of host_screen.
constexpr std::array<const char*, 9> screen_names = {
    "none", "intro", "menu", "level", "countdown", "game", "pause", "name_entry", "table",
};
static_assert(static_cast<std::size_t>(host_screen::table) + 1 == screen_names.size());

} // namespace

language web_page_language() {
    char name[8] = {};
    tumbo_page_language(name, sizeof name);
    language spoken = language::slovak;
    language_named(name, &spoken);
    return spoken;
}

int host_open_display(const host_frame& frame, const char**) {
    web_state& s = state();
    s.display_open = true;
    present_open(frame);
    tumbo_page_open_display();
    return 0;
}

void host_close_display() {
    web_state& s = state();
    if (!s.display_open) return;
    s.display_open = false;
    present_close();
    tumbo_page_close_display();
}

bool host_poll_key(host_key* key, bool may_wait) {
    web_state& s = state();
    take_queued_keys();
    if (key_buffer_peek(s.buffer, key)) return true;
    if (!may_wait) return false;
    wait_until(next_deadline(1), true, true);
    return key_buffer_peek(s.buffer, key);
}

host_key host_wait_key() {
    web_state& s = state();
    take_queued_keys();
    while (s.buffer.count == 0) wait_until(-1.0, true);
    host_key key;
    key_buffer_pop(s.buffer, &key);
    // A wait for a key starts the next chain of deadlines afresh.
    s.last_deadline = -1.0e12;
    return key;
}

// One sleep to the last look (a key ends it), then the rest of the time without looking: a
// key that comes in the last millisecond is left for the next reader.
bool host_wait_key_for(unsigned ms) {
    web_state& s = state();
    if (ms == 0) return false;
    const double end = next_deadline(ms);
    const double last_look = end - 1;
    take_queued_keys();
    while (s.buffer.count == 0) {
        if (tumbo_page_now_ms() >= last_look) {
            wait_until(end, false);
            return false;
        }
        wait_until(last_look, true);
    }
    return true;
}

// Sleeps until the time of day reads `t` (a key ends it), and looks again on waking, since the
// time of day and the page's steady clock need not agree to the millisecond.
bool host_wait_key_until(const host_time& t) {
    web_state& s = state();
    constexpr double day_ms = 86'400'000.0;
    for (;;) {
        if (time_of_day_reached(host_time_of_day(), t)) return false;
        take_queued_keys();
        if (s.buffer.count > 0) return true;
        double ms = hundredths_of_day(t) * 10.0 - tumbo_page_time_of_day_ms();
        if (ms < 0) ms += day_ms;
        const double deadline = tumbo_page_now_ms() + ms;
        s.last_deadline = deadline;
        wait_until(deadline, true);
    }
}

void host_delay(unsigned ms) {
    wait_until(next_deadline(ms), false, ms <= 1);
}

host_time host_time_of_day() {
    const long long ms = static_cast<long long>(tumbo_page_time_of_day_ms()) % 86'400'000;
    return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

void host_sound_on(unsigned hz) {
    tumbo_page_sound(hz);
}

void host_sound_off() {
    tumbo_page_sound(0);
}

void host_write_text(const char* text) {
    tumbo_page_write_text(text);
}

// A notice is a line under the screen, beside the page's own.
void host_write_notice(const char* text) {
    tumbo_page_notice(text);
}

void host_exit(int status) {
    host_close_display();
    tumbo_page_exit(status);
    emscripten_force_exit(status);
    std::abort(); // not reached: the runtime has ended
}

// The page reads no gamepads (yet): the keyboard and the touch controls are its inputs.
bool host_gamepad_connected() {
    return false;
}

// Nothing outside the page asks the program to end: closing the tab ends it outright, and the
// score file is never left half written since its write is one step of the page's thread.
void host_set_quit_handler(host_quit_handler) {}

// Each tab keeps its own copy of the score directory in memory: the page takes a Web Lock and
// reads in the newest saved copy (the program sleeps meanwhile), and lets go of the lock after
// the write has been saved.
void host_lock_shared_files(bool exclusive) {
    tumbo_page_lock_scores(exclusive ? 1 : 0);
}

void host_unlock_shared_files() {
    tumbo_page_unlock_scores();
}

// The page shows the controls of the screen's keys, and turns a tap or a click on the canvas
// inside one of the screen's regions into that region's key.
void host_set_screen_context(const host_screen_context& context) {
    web_state& s = state();
    s.screen_keys.clear();
    for (int i = 0; i < context.key_count; ++i) {
        const std::string name = web_key_name(context.keys[i]);
        if (name.empty()) continue;
        s.screen_keys += name;
        s.screen_keys += '\n';
    }
    s.screen_regions.clear();
    for (int i = 0; i < context.region_count; ++i) {
        const host_pointer_region& region = context.regions[i];
        const std::string name = web_key_name(region.key);
        if (name.empty()) continue;
        s.screen_regions +=
            std::to_string(region.left) + ' ' + std::to_string(region.right) + ' ' + name + '\n';
    }
    tumbo_page_screen(screen_names[static_cast<std::size_t>(context.screen)], s.screen_keys.c_str(),
                      s.screen_regions.c_str());
}

// The page keeps the entry in the browser's synchronous storage at once, so that a tab closed or
// reloaded at any moment leaves it; each tab keeps its own, and the next start takes only those
// of tabs that have ended.
void host_keep_unsaved_entry(const host_unsaved_entry& entry) {
    tumbo_page_keep_unsaved(entry.level, entry.level == 0 ? "" : entry.time,
                            entry.level == 0 ? "" : entry.name);
}

namespace {

// What a page's storage hands back is checked as the program would have written it: a level,
// a time "H:MM:SS.T", a name of printable codes.
bool well_formed(const host_unsaved_entry& entry) {
    if (entry.level < 1 || entry.level > 8) return false;
    constexpr std::string_view shape = "9:99:99.9";
    if (std::strlen(entry.time) != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = entry.time[i];
        if (shape[i] == '9' ? (c < '0' || c > '9') : c != shape[i]) return false;
    }
    for (const char* p = entry.name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c > 127) return false;
    }
    return true;
}

} // namespace

bool host_take_unsaved_entry(host_unsaved_entry* entry) {
    for (;;) {
        host_unsaved_entry taken{};
        taken.level =
            tumbo_page_take_unsaved(taken.time, sizeof taken.time, taken.name, sizeof taken.name);
        if (taken.level == 0) return false;
        if (!well_formed(taken)) continue; // damaged: forgotten
        *entry = taken;
        return true;
    }
}
