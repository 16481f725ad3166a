// The console's time and keys: from the host, or from a replay played back in its place; and
// the recording of the game being played. See key_source.h and docs/replay-format.md.
//
// Playing back. A replay's timeline counts hundredths from the game's fade-up; played back, it
// starts on a hundredth of the program's own clock, so that each key, put into the buffer at
// the start of its hundredth, is read at the reading it was read at. A clock start of the replay
// moves the clock on to its time: the real machine's waits took that much longer than the
// program's own (a few milliseconds now and then). A dropped key goes into the buffer as soon
// as the token before it has been played.
#include "console/key_source.h"

#include <algorithm>

#include "console/console.h"
#include "console/replay.h"
#include "host/host.h"
#include "host/key_buffer.h"

namespace {

constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;
// A replay played back starts at noon, on a whole hundredth.
constexpr std::int64_t playback_wall_ms = 12LL * 60 * 60 * 1000;

// The time of day: read from the wall clock once, then carried on by the clock alone.
bool clock_read = false;
std::int64_t clock_zero_ms = 0;
std::int64_t wall_at_zero_ms = 0;

// ---- recording ----
struct recording_state {
    bool on = false;
    std::int64_t origin = 0; // hundredths since start at the fade-up
    std::int64_t last = 0;   // the latest token's time
    replay_record record;
    bool won = false;
};
recording_state recording;

// ---- playing back ----
struct playback_state {
    bool on = false;
    dos::playback how = dos::playback::verify;
    replay_record replay;
    std::size_t next = 0;        // the next token to play
    bool started = false;        // the fade-up has begun: the timeline runs
    std::int64_t origin_ms = 0;  // program time of the timeline's 0
    key_buffer buffer;           // the replay's keys that have come
    std::int64_t virtual_ms = 0; // the program's clock (verify)
    // watch: the pace (see paced_now)
    std::int64_t base_program = 0;
    std::int64_t base_host = 0;
    int speed_exponent = 0; // speed = 2^exponent, from -2 to 4
    bool paused = false;
};
playback_state playing;

bool proving() {
    return playing.on && playing.how == dos::playback::verify;
}

[[noreturn]] void diverge(const std::string& reason) {
    throw dos::replay_diverged{reason};
}

// ---- the watcher's pace ----
// Watched, a replay runs on the same virtual clock as when it is proved, so that every screen
// and every reading of the clock is the proof's; the host's clock only sets the pace: program
// time base_program + (host time - base_host) * speed, held while paused.

double speed() {
    return playing.speed_exponent >= 0 ? static_cast<double>(1 << playing.speed_exponent)
                                       : 1.0 / static_cast<double>(1 << -playing.speed_exponent);
}

std::int64_t paced_now(std::int64_t host_now) {
    if (playing.paused) return playing.base_program;
    return playing.base_program +
           static_cast<std::int64_t>(static_cast<double>(host_now - playing.base_host) * speed());
}

void rebase_watch() {
    playing.base_program = playing.virtual_ms;
    playing.base_host = host_now_ms();
}

std::int64_t host_deadline(std::int64_t program_deadline) {
    if (program_deadline == host_forever || playing.paused) return host_forever;
    const double ahead = static_cast<double>(program_deadline - playing.base_program) / speed();
    return playing.base_host + static_cast<std::int64_t>(ahead + 0.999);
}

// The watcher's keys, for the host's hint (its on-screen buttons, a gamepad): Esc ends the
// program, p pauses and goes on, + and - change the speed (P and = as well, below).
constexpr host_screen_key watcher_keys[] = {
    {plain_key(keycode::esc), key_role::stop},
    {plain_key(keycode::pause), key_role::pause},
    {plain_key('-'), key_role::slower},
    {plain_key('+'), key_role::faster},
};

void serve_the_watcher() {
    host_key key;
    std::int64_t arrived = 0;
    while (host_peek_key(&key, &arrived)) {
        host_take_key();
        if (key.extended) continue;
        if (key.code == keycode::esc) dos::exit(0);
        if (key.code == keycode::pause || key.code == 'P') {
            rebase_watch();
            playing.paused = !playing.paused;
        } else if ((key.code == '+' || key.code == '=') && playing.speed_exponent < 4) {
            rebase_watch();
            ++playing.speed_exponent;
        } else if (key.code == '-' && playing.speed_exponent > -2) {
            rebase_watch();
            --playing.speed_exponent;
        }
    }
}

// ---- the replay's tokens ----

std::int64_t token_ms(const replay_token& token) {
    return playing.origin_ms + token.at * 10;
}

// Puts the dropped keys that follow a played token into the buffer at once.
void deliver_dropped() {
    while (playing.next < playing.replay.tokens.size() &&
           playing.replay.tokens[playing.next].event == replay_event::dropped_key) {
        const replay_token& token = playing.replay.tokens[playing.next++];
        if (!key_buffer_push(playing.buffer, token.key, dos::source::now_ms()))
            diverge("more keys waited than the key buffer holds");
    }
}

// The keys whose time has come, in the replay's order; a clock start stops them until the game
// starts its clock.
void deliver_due(std::int64_t now) {
    if (!playing.started) return;
    while (playing.next < playing.replay.tokens.size()) {
        const replay_token& token = playing.replay.tokens[playing.next];
        if (token.event != replay_event::key || token_ms(token) > now) break;
        if (!key_buffer_push(playing.buffer, token.key, token_ms(token)))
            diverge("more keys waited than the key buffer holds");
        ++playing.next;
    }
}

// When the next key of the replay comes, if one comes before a clock start.
std::int64_t next_key_ms() {
    if (!playing.started || playing.next >= playing.replay.tokens.size()) return host_forever;
    const replay_token& token = playing.replay.tokens[playing.next];
    return token.event == replay_event::key ? token_ms(token) : host_forever;
}

void hand_back_to_the_host() {
    playing = {};
    clock_read = false;
}

// Moves the virtual clock on to the deadline, or with `for_key` to the next key if it comes
// first; the keys whose time comes meanwhile enter the buffer. Watched, at the watcher's pace.
void sleep_played_back(std::int64_t deadline, bool for_key) {
    if (for_key && playing.buffer.count > 0) return;
    const bool played_out = playing.next >= playing.replay.tokens.size();
    // A game that waits for keys once the replay has none left will never end as it did; one
    // that waits for keys where the replay starts its clock has gone elsewhere (the clock starts
    // right after the key that ends a pause, before any other wait).
    if (for_key && played_out && recording.on) diverge("the keys end before the game does");
    if (for_key && !played_out && playing.started &&
        playing.replay.tokens[playing.next].event == replay_event::clock_start)
        diverge("the game waits for a key where the replay starts its clock");
    const std::int64_t until = for_key ? std::min(deadline, next_key_ms()) : deadline;
    if (until == host_forever) {
        // Watched to its end, the rest is the watcher's: the keys and the clock are the host's.
        if (played_out && !proving()) return hand_back_to_the_host();
        if (played_out) diverge("the keys end before the game does");
        diverge("the game waits for a key where the replay starts its clock");
    }
    if (proving()) {
        // After the replay's last key a game ends within its fade: one that goes on has gone
        // where the replay does not, and is not played out at the game's leisure.
        const std::int64_t last_key_ms =
            playing.replay.tokens.empty() ? 0 : token_ms(playing.replay.tokens.back());
        if (until > last_key_ms + 10'000) diverge("the game goes on after the replay's last key");
        playing.virtual_ms = std::max(playing.virtual_ms, until);
    } else {
        // The clock is brought up to the pace before the watcher's keys change it, so that a
        // change counts from the moment it came, however the host ordered that key and the
        // deadline of the same moment.
        serve_the_watcher();
        host_sleep(host_deadline(until), true);
        playing.virtual_ms =
            std::max(playing.virtual_ms, std::min(until, paced_now(host_now_ms())));
        serve_the_watcher();
    }
    deliver_due(playing.virtual_ms);
}

} // namespace

namespace dos::source {

std::int64_t now_ms() {
    return playing.on ? playing.virtual_ms : host_now_ms();
}

// A tight polling loop waits a millisecond between its looks. Proved, nothing can change until
// the next key, and the loop only looks at the clock meanwhile, so it may wait until that key
// at once: the last look at the clock before the key is the same.
std::int64_t polling_deadline(std::int64_t now) {
    if (!proving() || !playing.started) return now + 1;
    const std::int64_t next = next_key_ms();
    if (next == host_forever) diverge("the game waits for a key that the replay does not have");
    return std::max(now + 1, next);
}

std::int64_t ms_of_day(std::int64_t now) {
    if (!clock_read) {
        clock_zero_ms = now;
        wall_at_zero_ms = playing.on ? playback_wall_ms : host_wall_ms_of_day();
        clock_read = true;
    }
    const std::int64_t ms = (wall_at_zero_ms + (now - clock_zero_ms)) % day_ms;
    return ms < 0 ? ms + day_ms : ms;
}

std::int64_t hundredths_since_start(std::int64_t now) {
    ms_of_day(now);
    const std::int64_t ms = wall_at_zero_ms + (now - clock_zero_ms);
    return ms >= 0 ? ms / 10 : (ms - 9) / 10;
}

bool peek_key(host_key* key, std::int64_t* arrived_ms) {
    if (!playing.on) return host_peek_key(key, arrived_ms);
    deliver_due(now_ms());
    return key_buffer_peek(playing.buffer, key, arrived_ms);
}

void take_key(bool dropped) {
    host_key key{};
    std::int64_t arrived = 0;
    if (!playing.on) {
        if (!host_peek_key(&key, &arrived)) return;
        host_take_key();
    } else {
        if (!key_buffer_peek(playing.buffer, &key, &arrived)) return;
        key_buffer_pop(playing.buffer, &key);
        deliver_dropped();
    }
    if (!recording.on) return;
    const std::int64_t at =
        dropped ? recording.last
                : std::max(recording.last, hundredths_since_start(arrived) - recording.origin);
    recording.record.tokens.push_back(
        {dropped ? replay_event::dropped_key : replay_event::key, key, at});
    recording.last = at;
}

void sleep(std::int64_t deadline_ms, bool for_key) {
    if (playing.on) {
        sleep_played_back(deadline_ms, for_key);
        return;
    }
    host_sleep(deadline_ms, for_key);
}

bool quit_requested() {
    return !proving() && host_quit_requested();
}

int wake_lateness_ms() {
    return proving() ? 0 : host_wake_lateness_ms();
}

void read_time_of_day_as(std::int64_t ms) {
    clock_zero_ms = now_ms();
    wall_at_zero_ms = ms;
    clock_read = true;
}

void reset() {
    clock_read = false;
    recording = {};
    playing = {};
}

} // namespace dos::source

namespace dos {

void begin_game_record(std::int16_t level) {
    const std::int64_t now = source::now_ms();
    recording = {};
    recording.on = true;
    recording.origin = source::hundredths_since_start(now);
    recording.record.level = level;
    recording.record.program = TUMBO_PROGRAM_VERSION;
    if (playing.on) {
        playing.started = true;
        playing.origin_ms = now;
        deliver_dropped();
    }
}

void clock_starts() {
    const std::int64_t now = source::now_ms();
    if (playing.on && playing.started) {
        if (playing.next >= playing.replay.tokens.size() ||
            playing.replay.tokens[playing.next].event != replay_event::clock_start)
            diverge("the game starts its clock where the replay has a key");
        const replay_token& start = playing.replay.tokens[playing.next++];
        if (token_ms(start) < now) diverge("the game starts its clock later than the replay says");
        playing.virtual_ms = token_ms(start);
        deliver_dropped();
    }
    if (!recording.on) return;
    const std::int64_t at = std::max(
        recording.last, source::hundredths_since_start(source::now_ms()) - recording.origin);
    recording.record.tokens.push_back({replay_event::clock_start, host_key{}, at});
    recording.last = at;
}

void end_game_record(bool won, const char* time_text) {
    if (!recording.on) return;
    recording.on = false;
    recording.won = won;
    if (won) recording.record.time = time_text;
}

bool take_won_replay(replay_record* replay) {
    if (!recording.won) return false;
    recording.won = false;
    *replay = std::move(recording.record);
    recording.record = {};
    return true;
}

void play_back(const replay_record& replay, playback how) {
    source::reset();
    playing.on = true;
    playing.how = how;
    playing.replay = replay;
    if (how != playback::watch) return;
    rebase_watch();
    // The game's own screens take none of the host's keys: the host is told of the watcher's
    // instead, until the table (see screen_context).
    host_set_screen_context({host_screen::watch, watcher_keys,
                             static_cast<int>(sizeof watcher_keys / sizeof watcher_keys[0])});
}

void stop_playing_back() {
    playing = {};
    clock_read = false;
}

bool proving_a_replay() {
    return proving();
}

void play_typed(const std::string& text) {
    if (!playing.on || !playing.started) return;
    constexpr std::int64_t gap = 20; // hundredths between the keys, as a player types
    std::int64_t at = (playing.virtual_ms - playing.origin_ms) / 10;
    if (!playing.replay.tokens.empty()) at = std::max(at, playing.replay.tokens.back().at);
    for (const char c : text) {
        at += gap;
        playing.replay.tokens.push_back(
            {replay_event::key, plain_key(static_cast<unsigned char>(c)), at});
    }
    playing.replay.tokens.push_back({replay_event::key, plain_key(keycode::enter), at + gap});
}

bool watching_a_replay() {
    return playing.on && playing.how == playback::watch;
}

bool replay_fully_played() {
    return playing.next >= playing.replay.tokens.size() && playing.buffer.count == 0;
}

} // namespace dos

namespace test_seam {

void read_time_of_day_as(std::int64_t ms) {
    dos::source::read_time_of_day_as(ms);
}

} // namespace test_seam
