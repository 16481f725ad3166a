// Console, sound and clock services: what the program takes from DOS and the console library.
// Every room of the program stands on these and the graphics library; both reach the machine
// only through the host. The key codes they speak are those of host/keys.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/replay.h"
#include "host/keys.h"
#include "host/language.h"
#include "host/screen_context.h"

namespace dos {

// Keyboard. `getch` blocks and returns a character code without echo; an extended key gives 0
// first and its scan code on the next call. `kbhit` is non-zero when a code is waiting (the
// second code of an extended key included) and consumes nothing.
int getch();
int kbhit();

// For a loop that drops keys typed ahead: whether a key waits in the buffer, leaving aside the
// second code of an extended key whose 0 getch has already handed out, and the next such key
// read whole (its code, or 0 for an extended key, whose scan code goes with it). The second
// code stays for the next getch.
int key_waiting();
int take_whole_key();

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
// The steady clock in milliseconds: what a stopwatch counts when the time of day cannot tell
// (it starts again every 24 hours).
std::int64_t steady_ms();

// Polling loops that sleep instead: each is non-zero as soon as a key is waiting (it is not
// consumed) and takes the time its loop would, without waking in between.
//   kbhit_within(ms): `ms` rounds of kbhit() and delay(1), stopping at the first key.
//   kbhit_until(t): kbhit() over and over until gettime() reads t or later (looked at
//     before each poll).
int kbhit_within(unsigned ms);
int kbhit_until(const time_of_day& t);

// Zeroed heap blocks; null when memory is short.
void* farcalloc(unsigned long count, unsigned long size);
void farfree(void* block);
// Frees every heap block still in use: those of a game that ended from outside, for a caller
// that goes on in the same process (the verifier, a test).
void release_heap_blocks();

// Where the program's files live. The program names them as on DOS ("pozadie.tmb",
// "tumbo.tab"); a process entry may give the pictures and the score file directories of their
// own before the program starts. Empty (the default) is the current directory.
void set_file_places(const char* picture_dir, const char* score_dir);
// The path to open for one of the program's files: the score file in the score directory,
// every other name in the picture directory.
std::string file_path(const char* name);
// Tells the player, outside the screen and once per name for the whole run, that the file
// `name` could not be read and where it was looked for. The program goes on as it would have
// without the message.
void report_unreadable_file(const char* name);
// "NAME in DIRECTORY" for one of the program's files, as the player would look for it (the
// English pictures in their own en/).
std::string where_it_is(const char* name);
// A line for the player beside the screen (host_write_notice), with any control character
// shown as an escape.
void report(const char* text);

// The language of every text the program shows and of its pictures: Slovak unless the process
// entry chose English before the program starts. The English pictures stand in the
// subdirectory "en" of the picture directory.
void set_language(language spoken);
language current_language();

// One text in both languages; `say` gives it in the current one.
struct words {
    const char* slovak;
    const char* english;
};
const char* say(const words& text);

// Text screen output, used only while graphics mode is not active.
int puts(const char* text); // adds a line break
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program at once with that status: the screen closed, the sound stopped, the output
// flushed. Callable from anywhere in the program.
[[noreturn]] void exit(int status);

// A request from outside to end the program (the window closed, a signal) runs the handler at
// the program's next wait; without one, or when it returns, the program ends with status 0 as
// `exit` would.
using quit_handler = void (*)();
void set_quit_handler(quit_handler handler);
// While held, a quit request waits: the work on a file is finished first, and the request is
// acted on when the last hold is let go (hold_quit(false)). Holds nest.
void hold_quit(bool held);

// The moment a game is won, before its fade: the console keeps its level and time until the
// ranking takes them (take_won_game), so that a quit from then on still saves the time.
void game_won(std::int16_t level, const char* time_text);
// The won game not yet taken: true with its level and its 10-byte time text.
bool take_won_game(std::int16_t* level, char* time_text);

// ---- Replays ----
// The console records the replay of every game, from the moment its screen begins to fade up
// (begin_game_record) to its end (end_game_record): every key the game takes, with the moment
// it came, and every start of the game's clock (clock_starts, which the clock calls just before
// it reads the time of day to start).
void begin_game_record(std::int16_t level);
void clock_starts();
void end_game_record(bool won, const char* time_text);
// The last won game's replay, taken once: its level, time, program and keys (no name yet).
bool take_won_replay(replay_record* replay);

// Plays a replay back in place of the host's keys, on a virtual clock.
//   verify: as fast as it goes, and nothing reaches the host (no screen, sound, file or notice):
//     a proof that any process may make, one at a time.
//   watch: at the host's pace, with the host's keys for the watcher: Esc ends the program, p
//     pauses, + and - double and halve the speed (1/4 to 16 times).
// A game that goes where the replay does not (its keys run out, its clock starts where the
// replay has a key) ends with replay_diverged thrown from the wait.
enum class playback { verify, watch };
struct replay_diverged {
    std::string reason;
};
void play_back(const replay_record& replay, playback how);
void stop_playing_back();
bool proving_a_replay();
bool watching_a_replay();
// Watching: after the replay's keys, `text` typed as a player types, and Enter. Once all of it
// is played the keys and the clock are the host's again.
void play_typed(const std::string& text);
// Whether every token has been played and every key taken.
bool replay_fully_played();
// The keys, the waits, the clock and the quit request back at a fresh start, with nothing
// recorded or played back: for a caller that plays one game after another in one process
// (the verifier), and for tests.
void reset_clock_and_keys();

// The won time that the table screen shows and the score file does not hold yet, for a host
// whose process can end without a quit request (host_keep_unsaved_entry); given again as the
// name grows, once more with the file name of its replay when that is saved, and
// unsaved_entry_saved once it is in the file. take_unsaved_entry, at the start, hands back what
// such an end left: the level, the time text (10 bytes), the name (16) and the replay's file
// name (empty when its replay was not saved yet).
void keep_unsaved_entry(std::int16_t level, const char* time_text, const char* name,
                        const std::string& replay_file = {});
void unsaved_entry_saved();
bool take_unsaved_entry(std::int16_t* level, char* time_text, char* name, std::string* replay_file);

// Tells the host which screen now waits for keys and the keys it takes, with what each does
// (see host.h). `keys` must stay valid until the next call (the screens pass constant tables).
// The menu and its difficulty prompt also tell the difficulty they show.
void screen_context(host_screen screen, const host_screen_key* keys, int key_count, int level,
                    const host_pointer_region* regions = nullptr, int region_count = 0);
inline void screen_context(host_screen screen) {
    screen_context(screen, nullptr, 0, 0);
}
template <std::size_t n>
void screen_context(host_screen screen, const host_screen_key (&keys)[n], int level = 0) {
    screen_context(screen, keys, static_cast<int>(n), level);
}
template <std::size_t n>
void screen_context(host_screen screen, const std::array<host_screen_key, n>& keys, int level = 0) {
    screen_context(screen, keys.data(), static_cast<int>(n), level);
}
// With the places where a pointer stands for a key on this screen (see host_pointer_region);
// `regions` must stay valid as long as `keys`.
template <std::size_t n, std::size_t m>
void screen_context(host_screen screen, const host_screen_key (&keys)[n],
                    const host_pointer_region (&regions)[m]) {
    screen_context(screen, keys, static_cast<int>(n), 0, regions, static_cast<int>(m));
}

// Whether a gamepad is connected to the machine (the name entry then says that it needs the
// keyboard).
bool gamepad_connected();

} // namespace dos

// Switches for tests only, never called by the program or a host.
namespace test_seam {

// The next `successes` calls of farcalloc succeed, every later one returns null.
// A negative count (the default) never fails.
void fail_allocations_after(int successes);

// Back to a fresh start: no scan code pending, no tone on, allocations never fail, no quit
// handler or hold, no won game kept, every file in the current directory, no unreadable file
// reported yet, Slovak.
void reset_console();

// The time of day reads `ms` since midnight now and goes on from there with the host's clock, as
// if the wall clock had read that: for tests on a host whose wall clock they cannot set.
void read_time_of_day_as(std::int64_t ms);

} // namespace test_seam
