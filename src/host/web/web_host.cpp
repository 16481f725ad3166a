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
#include "host/letters.h"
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
// regions, one a line as "LEFT RIGHT NAME" (frame columns, inclusive, and the key's name); then
// what each key does, one a line beside its name (a role of host/screen_context.h, "level4").
void tumbo_page_screen(const char* screen, const char* key_names, const char* regions,
                       const char* key_roles);
// Suspends the program until this tab holds the lock on the score directory (shared or
// exclusive) and has read in its newest saved copy; at once where the browser has no Web Locks
// or keeps no scores.
void tumbo_page_lock_scores(int exclusive);
void tumbo_page_unlock_scores();
// The won time the table shows, kept where a closed tab cannot lose it (level 0 forgets it);
// and, at the start, one that a run which ended so left: its level (0 for none) and texts.
void tumbo_page_keep_unsaved(int level, const char* time, const char* name, const char* replay);
int tumbo_page_take_unsaved(char* time, int time_size, char* name, int name_size, char* replay,
                            int replay_size);
// Whether the page has asked the program to end (before it goes to a replay): 1 once, after
// the page asked.
int tumbo_page_quit_requested();
// What the page was opened to watch, into `out` (at most `size` bytes with its terminator): 0
// nothing (the game is played), 1 an entry of the player's table ("LEVEL:RANK" in out), 2 a
// replay file the page put at web_watched_replay_path (its name for the player in out).
int tumbo_page_replay_chosen(char* out, int size);
}

namespace {

struct web_state {
    bool display_open = false;
    key_buffer buffer;
    std::string screen_keys;
    std::string screen_roles; // one a line beside screen_keys ("level" with its difficulty)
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
        if (web_key_from_name(name, &key)) key_buffer_push(s.buffer, key, host_now_ms());
    }
}

} // namespace

// For the page's name field, which follows what the program has been sent: the code the program
// takes a typed character as (its plain letter, host/letters.h), 0 for one it drops.
extern "C" EMSCRIPTEN_KEEPALIVE int tumbo_web_typed_code(int code_point) {
    return static_cast<unsigned char>(plain_letter(static_cast<char32_t>(code_point)));
}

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

std::int64_t host_now_ms() {
    return static_cast<std::int64_t>(tumbo_page_now_ms());
}

std::int64_t host_wall_ms_of_day() {
    return static_cast<std::int64_t>(tumbo_page_time_of_day_ms()) % 86'400'000;
}

bool host_peek_key(host_key* key, std::int64_t* arrived_ms) {
    take_queued_keys();
    return key_buffer_peek(state().buffer, key, arrived_ms);
}

void host_take_key() {
    host_key key;
    key_buffer_pop(state().buffer, &key);
}

// Every sleep shows the frame first when it has changed, then hands the page's one thread back
// to the browser until the deadline or a key.
void host_sleep(std::int64_t deadline_ms, bool for_key) {
    present_if_changed();
    tumbo_page_wait(deadline_ms == host_forever ? -1.0 : static_cast<double>(deadline_ms),
                    for_key ? 1 : 0);
    take_queued_keys();
}

// Browsers stretch timers to 4 ms and more: a wait that begins this late after the previous
// one's deadline still counts from it.
int host_wake_lateness_ms() {
    return 8;
}

// The page asks the program to end before it goes to a replay, so that a won time the table
// shows is saved first. Closing the tab ends the program outright (that time is kept by
// host_keep_unsaved_entry).
bool host_quit_requested() {
    return tumbo_page_quit_requested() != 0;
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
    s.screen_roles.clear();
    for (int i = 0; i < context.key_count; ++i) {
        const std::string name = web_key_name(context.keys[i].key);
        if (name.empty()) continue;
        s.screen_keys += name;
        s.screen_keys += '\n';
        s.screen_roles += key_role_names[static_cast<int>(context.keys[i].role)];
        if (context.keys[i].role == key_role::level)
            s.screen_roles += std::to_string(context.keys[i].value);
        s.screen_roles += '\n';
    }
    s.screen_regions.clear();
    for (int i = 0; i < context.region_count; ++i) {
        const host_pointer_region& region = context.regions[i];
        const std::string name = web_key_name(region.key);
        if (name.empty()) continue;
        s.screen_regions +=
            std::to_string(region.left) + ' ' + std::to_string(region.right) + ' ' + name + '\n';
    }
    tumbo_page_screen(host_screen_name(context.screen), s.screen_keys.c_str(),
                      s.screen_regions.c_str(), s.screen_roles.c_str());
}

// The page keeps the entry in the browser's synchronous storage at once, so that a tab closed or
// reloaded at any moment leaves it; each tab keeps its own, and the next start takes only those
// of tabs that have ended.
void host_keep_unsaved_entry(const host_unsaved_entry& entry) {
    const bool none = entry.level == 0;
    tumbo_page_keep_unsaved(entry.level, none ? "" : entry.time, none ? "" : entry.name,
                            none ? "" : entry.replay);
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
    // A replay's file name: digits, small letters, '-' and '.'.
    for (const char* p = entry.replay; *p != '\0'; ++p) {
        const char c = *p;
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace

bool host_take_unsaved_entry(host_unsaved_entry* entry) {
    for (;;) {
        host_unsaved_entry taken{};
        taken.level = tumbo_page_take_unsaved(taken.time, sizeof taken.time, taken.name,
                                              sizeof taken.name, taken.replay, sizeof taken.replay);
        if (taken.level == 0) return false;
        if (!well_formed(taken)) continue; // damaged: forgotten
        *entry = taken;
        return true;
    }
}

web_watch web_replay_chosen(std::string* what) {
    char text[256] = {};
    const int chosen = tumbo_page_replay_chosen(text, sizeof text);
    *what = text;
    return chosen == 1 ? web_watch::entry : chosen == 2 ? web_watch::file : web_watch::none;
}
