// The scripted host: a virtual clock, keys that arrive at set virtual times, screenshots taken
// as the clock passes them, and a log of what the program did. Nothing here waits for real.
//
// Clock rules (the waits themselves are the console's, over host_sleep):
//   - host_sleep(deadline, false) moves the clock on to the deadline;
//   - host_sleep(deadline, true) moves it on to the deadline or to the next moment something
//     can change (a key arrives, a shot or the quit request falls due, the idle limit below),
//     whichever comes first; with host_forever and nothing left to come, the run is out of keys;
//   - a sleep returns at once while a quit request the program has not seen is due, and with
//     for_key while a key waits;
//   - wake-ups are never late (host_wake_lateness_ms is 0): every figure is exact;
//   - sound, drawing and reading the clock or the time of day take no time.
// A key enters the 15-key buffer when the clock reaches its arrival time. A shot due at time T
// shows the screen during the wait that spans T: it is taken when the clock moves past T, or
// as the clock reaches T when a key that a script gives after the shot arrives at that very
// time, so `wait 4000`, `shot menu.png`, `key Esc` shows the menu before Esc is read.
//
// A program can wait for a key by polling instead of blocking (the game's running clock does).
// Once nothing is left to come (no key, shot or quit request) and the program has gone on
// polling for `idle_polling_limit_ms` after the script's last event, it counts as waiting for
// a key that will never come, just as a blocking read would.
#include "host/script/script_host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/frame_convert.h"
#include "host/key_buffer.h"
#include "host/printable.h"
#include "host/script/png_writer.h"

namespace {

struct timed_key {
    std::uint64_t at;
    host_key key;
    std::uint64_t order; // the order in which keys were given
    int tap_x = -1;      // a tap: the key is the one of the region under x as it arrives
};

// Keys given in this order or later that arrive at the shot's own time wait for the shot.
constexpr std::uint64_t after_every_key = UINT64_MAX;

struct timed_shot {
    std::uint64_t at;
    std::string file;
    std::uint64_t before_key_order = after_every_key;
};

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct scripted_state {
    host_time clock_start{12, 0, 0, 0};
    std::uint64_t now = 0;
    std::int64_t wall_step_ms = 0; // how far the wall clock was set since the start
    scripted_end end = scripted_end::throwing;
    bool log_kept = true; // the log in memory, for scripted_log

    std::vector<timed_key> keys; // by arrival time; keys[next_key..] have not arrived yet
    std::size_t next_key = 0;
    std::uint64_t keys_given = 0;
    key_buffer buffer;
    std::vector<timed_shot> shots; // by due time; shots[next_shot..] are still to take
    std::size_t next_shot = 0;

    std::optional<std::uint64_t> quit_at;
    std::uint64_t last_event_at = 0; // the latest key arrival, shot or quit request

    bool display_open = false;
    host_screen_context screen{host_screen::none, nullptr, 0};
    bool gamepad = false;
    bool screens_recorded = false;
    std::vector<host_screen> screens; // every screen given since the reset, when recorded
    host_frame frame{};               // the last frame a display was opened with
    std::vector<std::string> log;
    std::unique_ptr<std::FILE, file_closer> log_file;
    std::string output;
    std::vector<std::string> notices;
    host_unsaved_entry unsaved_entry{};           // the last one the program gave
    std::optional<host_unsaved_entry> left_entry; // what a test left for the next start
};

scripted_state& state() {
    static scripted_state s;
    return s;
}

void log_event(const std::string& event) {
    scripted_state& s = state();
    std::string line = std::to_string(s.now) + " " + event;
    if (s.log_file) {
        std::fputs(line.c_str(), s.log_file.get());
        std::fputc('\n', s.log_file.get());
        std::fflush(s.log_file.get());
    }
    if (s.log_kept) s.log.push_back(std::move(line));
}

void take_shot(const timed_shot& shot) {
    std::string problem;
    if (write_screen_png(shot.file, &problem)) {
        log_event("shot " + shot.file);
    } else {
        log_event("shot-failed " + shot.file);
        std::fprintf(stderr, "tumbo-headless: cannot write %s: %s\n", printable(shot.file).c_str(),
                     problem.c_str());
    }
}

// Takes every remaining shot due before `limit`.
void take_shots_before(std::uint64_t limit) {
    scripted_state& s = state();
    while (s.next_shot < s.shots.size() && s.shots[s.next_shot].at < limit) {
        take_shot(s.shots[s.next_shot]);
        ++s.next_shot;
    }
}

// Shots due at the arrival of `key` that the script gives before it.
void take_shots_preceding(const timed_key& key) {
    scripted_state& s = state();
    while (s.next_shot < s.shots.size() && s.shots[s.next_shot].at <= key.at &&
           s.shots[s.next_shot].before_key_order <= key.order) {
        take_shot(s.shots[s.next_shot]);
        ++s.next_shot;
    }
}

// Keys whose arrival time has come enter the buffer; a full buffer drops them.
void deliver_arrived_keys() {
    scripted_state& s = state();
    while (s.next_key < s.keys.size() && s.keys[s.next_key].at <= s.now) {
        take_shots_preceding(s.keys[s.next_key]);
        host_key key = s.keys[s.next_key].key;
        const int tap_x = s.keys[s.next_key].tap_x;
        const auto arrived = static_cast<std::int64_t>(s.keys[s.next_key].at);
        ++s.next_key;
        if (tap_x >= 0 && !host_pointer_key(s.screen, tap_x, &key)) continue;
        if (!key_buffer_push(s.buffer, key, arrived)) {
            log_event("dropped " + std::to_string(key.extended ? key.scan : key.code));
        }
    }
}

bool quit_is_due() {
    const scripted_state& s = state();
    return s.quit_at && *s.quit_at <= s.now;
}

// The request from outside is seen at the program's own waits, as on a real host: logged and
// told the first time the program looks.
bool quit_seen() {
    scripted_state& s = state();
    if (!quit_is_due()) return false;
    s.quit_at.reset();
    log_event("quit");
    return true;
}

// Plain comparisons of virtual times rather than std::min and std::max, which bind their
// arguments to references: the program polls the host thousands of times a run, and under the
// sanitizers each such argument takes a guarded stack slot.
constexpr std::uint64_t earlier(std::uint64_t a, std::uint64_t b) {
    return b < a ? b : a;
}
constexpr std::uint64_t later(std::uint64_t a, std::uint64_t b) {
    return a < b ? b : a;
}

// Moves the clock on to `target`, stopping early at a due quit request.
void advance_to(std::uint64_t target) {
    scripted_state& s = state();
    if (s.quit_at && *s.quit_at < target) target = later(*s.quit_at, s.now);
    take_shots_before(target);
    s.now = later(s.now, target);
    deliver_arrived_keys();
}

// Far longer than anything the program does by itself between its polls (the intro's longest
// hold is 10 s), so only a loop that waits for keys reaches it.
constexpr std::uint64_t idle_polling_limit_ms = 60'000;

// How many milliseconds (1 to `most`) a polling loop may pass over after a poll that found
// nothing: up to the next key's arrival, the next shot (which is logged at its own time), a
// quit request, or the moment the idle polling limit is reached, whichever comes first.
std::uint64_t quiet_ms(std::uint64_t most) {
    const scripted_state& s = state();
    std::uint64_t until = s.now + later(most, 1);
    const auto bound = [&](std::uint64_t at) { until = earlier(until, later(at, s.now + 1)); };
    if (s.next_key < s.keys.size()) bound(s.keys[s.next_key].at);
    if (s.next_shot < s.shots.size()) bound(s.shots[s.next_shot].at);
    if (s.quit_at) bound(*s.quit_at);
    if (s.last_event_at + idle_polling_limit_ms > s.now)
        bound(s.last_event_at + idle_polling_limit_ms);
    return until - s.now;
}

constexpr std::uint64_t day_ms = 24ull * 60 * 60 * 1000;

std::uint64_t ms_of_day() {
    const scripted_state& s = state();
    const std::uint64_t start_ms =
        ((static_cast<std::uint64_t>(s.clock_start.hour) * 60 + s.clock_start.minute) * 60 +
         s.clock_start.second) *
            1000 +
        static_cast<std::uint64_t>(s.clock_start.hundredths) * 10;
    return (start_ms + s.now) % day_ms;
}

[[noreturn]] void end_out_of_keys() {
    scripted_state& s = state();
    while (s.next_shot < s.shots.size()) take_shot(s.shots[s.next_shot++]);
    log_event("out-of-keys");
    if (s.end == scripted_end::throwing) throw scripted_out_of_keys{};
    std::fflush(stdout);
    std::fprintf(stderr, "tumbo-headless: script ended while the program waits for a key\n");
    std::fflush(stderr);
    std::exit(3);
}

bool nothing_left_to_come() {
    const scripted_state& s = state();
    return s.next_key == s.keys.size() && s.next_shot == s.shots.size() && !s.quit_at;
}

void note_event_at(std::uint64_t ms) {
    scripted_state& s = state();
    s.last_event_at = later(s.last_event_at, ms);
}

std::string key_text(host_key key) {
    if (key.extended) return "key 0 " + std::to_string(key.scan);
    return "key " + std::to_string(key.code);
}

} // namespace

int host_open_display(const host_frame& frame, const char**) {
    state().display_open = true;
    state().frame = frame;
    log_event("display open");
    return 0;
}

void host_close_display() {
    scripted_state& s = state();
    if (!s.display_open) return;
    s.display_open = false;
    log_event("display closed");
}

std::int64_t host_now_ms() {
    return static_cast<std::int64_t>(state().now);
}

std::int64_t host_wall_ms_of_day() {
    const std::int64_t wall = static_cast<std::int64_t>(ms_of_day()) + state().wall_step_ms;
    const std::int64_t day = static_cast<std::int64_t>(day_ms);
    return (wall % day + day) % day;
}

void scripted_step_wall_clock(std::int64_t ms) {
    state().wall_step_ms += ms;
}

// A look that finds nothing, with nothing left to come, after the idle limit: the program
// waits for a key that will never come.
bool host_peek_key(host_key* key, std::int64_t* arrived_ms) {
    scripted_state& s = state();
    deliver_arrived_keys();
    if (key_buffer_peek(s.buffer, key, arrived_ms)) return true;
    if (nothing_left_to_come() && s.now >= s.last_event_at + idle_polling_limit_ms) {
        end_out_of_keys();
    }
    return false;
}

void host_take_key() {
    host_key key;
    if (key_buffer_pop(state().buffer, &key)) log_event(key_text(key));
}

// A blocking wait moves on to the next key (or the quit request) in one step; a wait for a
// time alone moves on to its end in one step; a wait for a key or a time, the stand-in for a
// polling loop, moves on by the rounds in which nothing can change (quiet_ms), so that its
// shots are logged at their own times.
void host_sleep(std::int64_t deadline_ms, bool for_key) {
    scripted_state& s = state();
    deliver_arrived_keys();
    if (quit_is_due() || (for_key && s.buffer.count > 0)) return;
    if (deadline_ms == host_forever) {
        if (s.next_key < s.keys.size()) {
            advance_to(s.keys[s.next_key].at);
        } else if (s.quit_at) {
            advance_to(*s.quit_at);
        } else {
            end_out_of_keys();
        }
        return;
    }
    const std::uint64_t deadline = deadline_ms < 0 ? 0 : static_cast<std::uint64_t>(deadline_ms);
    if (deadline <= s.now) return;
    advance_to(for_key ? s.now + quiet_ms(deadline - s.now) : deadline);
}

// Virtual waits end exactly on time.
int host_wake_lateness_ms() {
    return 0;
}

bool host_quit_requested() {
    deliver_arrived_keys();
    return quit_seen();
}

void host_sound_on(unsigned hz) {
    log_event("sound " + std::to_string(hz));
}
void host_sound_off() {
    log_event("nosound");
}

void host_write_text(const char* text) {
    state().output += text;
    std::fputs(text, stdout);
}

// tumbo-headless tells them as the desktop game does; tests only keep them.
void host_write_notice(const char* text) {
    scripted_state& s = state();
    s.notices.emplace_back(text);
    if (s.end == scripted_end::exiting) std::fprintf(stderr, "tumbo-headless: %s\n", text);
}

void host_exit(int status) {
    scripted_state& s = state();
    std::fflush(stdout);
    take_shots_before(s.now + 1);
    log_event("exit " + std::to_string(status));
    if (s.end == scripted_end::throwing) throw scripted_exit{status};
    s.log_file.reset();
    std::exit(status);
}

// Scripted runs share the machine's file system: the file's own lock is all.
void host_lock_shared_files(bool) {}
void host_unlock_shared_files() {}

void host_set_screen_context(const host_screen_context& context) {
    scripted_state& s = state();
    s.screen = context;
    if (s.screens_recorded) s.screens.push_back(context.screen);
}

bool host_gamepad_connected() {
    return state().gamepad;
}

void scripted_set_gamepad(bool connected) {
    state().gamepad = connected;
}

void scripted_reset(host_time clock) {
    scripted_state& s = state();
    const scripted_end end = s.end;
    const bool log_kept = s.log_kept;
    const host_frame frame = s.frame;
    s = scripted_state{};
    s.clock_start = clock;
    s.end = end;
    s.log_kept = log_kept;
    s.frame = frame;
}

void scripted_set_end(scripted_end end) {
    state().end = end;
}

void scripted_keep_log(bool kept) {
    state().log_kept = kept;
}

namespace {

void add_key(std::uint64_t ms, host_key key, int tap_x) {
    scripted_state& s = state();
    // Keys at one time keep the order they were given in.
    auto place =
        std::upper_bound(s.keys.begin() + static_cast<std::ptrdiff_t>(s.next_key), s.keys.end(), ms,
                         [](std::uint64_t at, const timed_key& k) { return at < k.at; });
    s.keys.insert(place, timed_key{ms, key, s.keys_given++, tap_x});
    note_event_at(ms);
}

} // namespace

void scripted_key_at(std::uint64_t ms, host_key key) {
    add_key(ms, key, -1);
}

void scripted_tap_at(std::uint64_t ms, int x) {
    add_key(ms, host_key{}, x);
}

void scripted_type_at(std::uint64_t ms, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        scripted_key_at(ms, host_key{static_cast<std::uint8_t>(*c), 0, false});
    }
}

namespace {

void add_shot(std::uint64_t ms, const std::string& png_file, std::uint64_t before_key_order) {
    scripted_state& s = state();
    auto place =
        std::upper_bound(s.shots.begin() + static_cast<std::ptrdiff_t>(s.next_shot), s.shots.end(),
                         ms, [](std::uint64_t at, const timed_shot& t) { return at < t.at; });
    s.shots.insert(place, timed_shot{ms, png_file, before_key_order});
    note_event_at(ms);
}

} // namespace

void scripted_shot_at(std::uint64_t ms, const std::string& png_file) {
    add_shot(ms, png_file, after_every_key);
}

void scripted_log_to(std::FILE* file) {
    scripted_state& s = state();
    s.log_file.reset(file);
    if (!s.log_file) return;
    for (const std::string& line : s.log) {
        std::fputs(line.c_str(), s.log_file.get());
        std::fputc('\n', s.log_file.get());
    }
    std::fflush(s.log_file.get());
}

bool write_screen_png(const std::string& file, std::string* problem) {
    const host_frame& frame = state().frame;
    if (frame.pixels == nullptr) { // no display opened yet: the screen is black
        static const std::array<std::uint8_t, frame_pixel_count> black_pixels{};
        static const std::array<std::uint8_t, host_dac_bytes> black_dac{};
        return write_frame_png(file, black_pixels.data(), black_dac.data(), problem);
    }
    return write_frame_png(file, frame.pixels, frame.dac, problem);
}

void scripted_request_quit_at(std::uint64_t ms) {
    state().quit_at = ms;
}

std::uint64_t scripted_now() {
    return state().now;
}
bool scripted_display_open() {
    return state().display_open;
}
const host_screen_context& scripted_screen_context() {
    return state().screen;
}
void scripted_record_screens() {
    state().screens_recorded = true;
}
const std::vector<host_screen>& scripted_screens() {
    return state().screens;
}
const std::vector<std::string>& scripted_log() {
    return state().log;
}
const std::string& scripted_output() {
    return state().output;
}
const std::vector<std::string>& scripted_notices() {
    return state().notices;
}

void scripted_load(const script& parsed) {
    scripted_reset(parsed.clock);
    for (const script_key& k : parsed.keys) add_key(k.at, k.key, k.tap_x);
    // The script's keys are the first given since the reset, so their order is their place.
    for (const script_shot& shot : parsed.shots) add_shot(shot.at, shot.file, shot.keys_before);
    // A closing `wait` gives a polling program that long before it counts as idle.
    note_event_at(parsed.end);
}

// Every end of this host's process reaches the program's quit handler, which saves the entry;
// the scripted host keeps what it is given only for tests to look at, and hands back only what
// a test left for it.
void host_keep_unsaved_entry(const host_unsaved_entry& entry) {
    state().unsaved_entry = entry;
}

bool host_take_unsaved_entry(host_unsaved_entry* entry) {
    scripted_state& s = state();
    if (!s.left_entry) return false;
    *entry = *s.left_entry;
    s.left_entry.reset();
    return true;
}

const host_unsaved_entry& scripted_unsaved_entry() {
    return state().unsaved_entry;
}

void scripted_leave_unsaved_entry(const host_unsaved_entry& entry) {
    state().left_entry = entry;
}
