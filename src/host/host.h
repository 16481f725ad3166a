// The one seam between the program and the machine.
//
// The program (shell, game, scores, screen, console) never talks to the operating system, SDL
// or the terminal directly: the console services (console/console.h) and the graphics library
// (screen/graphics.h) reach the machine only through the functions below. Each folder of
// src/host/ is a host that defines them all:
//   sdl/     the real window, keyboard, speaker and wall clock, for players. It loads no
//            OpenGL: the changed rows go through the DAC into a shared image the X server
//            scales into the window, or scaled straight into the window's own surface. Only
//            SDL_RENDER_DRIVER (opengl, opengles2, software, ...) in the
//            environment makes it present through that SDL renderer instead (sdl/window.h);
//   script/  a virtual clock with keys from a script, for tests and tumbo-headless;
//   web/     a browser page's canvas, key events and Web Audio (Emscripten, Asyncify).
// A binary links exactly one of them; its main.cpp hands the program's main to it.
//
// The program runs on one thread and blocks only in host_sleep, which may hand control to the
// platform (present the frame, serve events, yield to a browser's event loop); the program
// never spins without it. Nothing here calls back into the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/keys.h"
#include "host/screen_context.h"

// A time of day as DOS function 0x2C gives it.
struct host_time {
    int hour;       // 0..23
    int minute;     // 0..59
    int second;     // 0..59
    int hundredths; // 0..99
};

// What the player sees: the graphics library's framebuffer of palette indices and its DAC.
// The host reads these at its waits; `generation` changes whenever either of them changes,
// so an unchanged screen costs nothing to present, and `pixels_generation` only when the
// pixels do, so a fade's frame need not copy them.
struct host_frame {
    const std::uint8_t* pixels;             // 640 * 480 palette indices, row by row
    const std::uint8_t* dac;                // 256 * 3 six-bit components (0..63), red, green, blue
    const std::uint32_t* generation;        // bumped by every change of pixels or dac
    const std::uint32_t* pixels_generation; // bumped by every change of pixels; may be null
};

inline constexpr int host_screen_width = 640;
inline constexpr int host_screen_height = 480;
// The DAC: 256 entries of red, green and blue.
inline constexpr int host_dac_bytes = 256 * 3;

// Graphics mode. `host_open_display` returns 0 when the screen is up, otherwise a non-zero
// code with a message for the player in *message (valid until the next call).
int host_open_display(const host_frame& frame, const char** message);
void host_close_display();

// ---- Time, keys and waiting ----
// A host gives a clock, the keys with the moments they came, and one way to wait; the console
// builds every wait of the program on these three (console/console.cpp), so each timing rule
// is written once, whatever the host.

// The machine's steady clock in milliseconds from some start of the host's: it never goes back,
// never jumps with the wall clock, and goes on while the machine sleeps (a suspended laptop's
// hours pass on it). The scripted host's is its virtual clock.
std::int64_t host_now_ms();
// The local wall clock's time of day now, in milliseconds since midnight (0..86'399'999). The
// console reads it once, with host_now_ms, and goes on from there with host_now_ms alone, so
// that no change of the wall clock (summer time, a clock set back) reaches the program.
std::int64_t host_wall_ms_of_day();

// The 15-key buffer, as the PC BIOS keeps it: a key that comes while it is full is dropped.
// host_peek_key looks at the oldest key without taking it: true with the key and the
// host_now_ms() of its arrival. host_take_key consumes that key.
bool host_peek_key(host_key* key, std::int64_t* arrived_ms);
void host_take_key();

// Sleeps until host_now_ms() reaches `deadline_ms` (host_forever: no deadline), or, with
// `for_key`, until a key is waiting (at once when one already is), or until a quit has been
// requested, whichever comes first. It may also return earlier: the console looks at the clock,
// the keys and the quit request after every return and sleeps again as it needs to. This is
// where a host hands control to its platform: it presents the frame when its generation moved,
// serves events, yields to a browser. The program never spins without it.
inline constexpr std::int64_t host_forever = INT64_MAX;
void host_sleep(std::int64_t deadline_ms, bool for_key);

// How late the host's wake-ups may come, in milliseconds: a wait that begins within this much of
// the previous wait's deadline is taken to follow it, and counts from that deadline (a fade's
// steps then keep their pace whatever each wake-up's lateness).
int host_wake_lateness_ms();

// A request from outside to end the program (the window closed, a signal): true once, when the
// program first looks after it came; a repeated request changes nothing. host_sleep returns
// for a request the program has not seen yet. The console acts on it at the program's next
// wait, so a file being written is finished first, and puts it off while a file is changed.
bool host_quit_requested();

// PC speaker: a square wave at hz until host_sound_off.
void host_sound_on(unsigned hz);
void host_sound_off();

// Text screen output (only while graphics mode is not active) and the end of the program.
void host_write_text(const char* text);
// A line for the player beside the screen, at any time, in graphics mode too: the desktop host
// writes it to stderr after the program's name and adds the line break. `text` is one line
// without a break.
void host_write_notice(const char* text);
[[noreturn]] void host_exit(int status);

// Around the console's lock on one of the program's shared files (the score file), so that
// another copy of the program whose files the host keeps apart (another browser tab with its
// own copy in memory) can neither change them nor hold a stale copy meanwhile.
// host_lock_shared_files comes before the file's own lock is taken, exclusive for a write; it
// returns once no other copy holds them (exclusively, for a shared request), with the files made
// the newest any copy has saved. host_unlock_shared_files comes when the file is closed, after
// its writes are flushed. Calls never nest. A host whose copies share one file system (the
// desktop, the scripted host) does nothing: the file's own lock suffices.
void host_lock_shared_files(bool exclusive);
void host_unlock_shared_files();

// The program's own files (its pictures, the score file), opened by the paths the console
// builds from the places the process entry chose. Only regular files are opened: a FIFO, a
// device, a socket or a directory under one of the program's names counts as a file that cannot
// be opened, at once, and no call blocks: each is one step the system answers at once. A handle
// is >= 0; every failure leaves its reason for host_file_problem.
enum class host_open_mode : std::uint8_t {
    read,   // read only
    update, // read and write; the file must exist
    create, // read and write; a missing file is made empty (mode 0666 less the umask). A
            // symbolic link whose target is missing is not followed: no file is made there.
};
// -1 when it cannot be opened; *missing then tells whether nothing of that name was there.
int host_file_open(const char* path, host_open_mode mode, bool* missing);
void host_file_close(int handle); // closes it, and so lets go of its lock
// The size in bytes, -1 when it cannot be told.
std::int64_t host_file_size(int handle);
// Up to `count` bytes from `offset`: the number read (fewer at the end of the file), -1 on an
// error.
std::int64_t host_file_read(int handle, std::int64_t offset, void* bytes, std::size_t count);
// Writes `count` bytes at `offset` with one step and flushes them to the disk: true when all of
// them are there. A write of at most one page that does not cross a page boundary is whole or
// not there at all when the process is killed, and readers holding the shared lock never see
// half of it. A write the process's file size limit would cut short is refused before a byte
// goes.
bool host_file_write(int handle, std::int64_t offset, const void* bytes, std::size_t count);
// An advisory lock on the file itself (its inode, so every link to it shares the lock), shared
// for readers, exclusive for a writer, held until the file is closed. It never waits: `busy`
// when another process holds it; the console waits between tries. Where the platform has no
// locks (one process, a browser's file system) every lock is granted.
enum class host_lock : std::uint8_t { granted, busy, failed };
host_lock host_file_try_lock(int handle, bool exclusive);
// Who holds a lock on the file, where the system tells ("process 4242 (rsync)"), into `text`
// (at most `size` bytes with the terminator); empty when it does not tell.
void host_file_lock_holder(int handle, char* text, std::size_t size);
// Why the last of these calls that failed did, in words for the player ("Permission denied").
const char* host_file_problem();

// The program's own directory of replays, beside the score file, and the whole files in it.
// Makes the directory `path` (mode 0700) when it is missing; true when it is there.
bool host_make_directory(const char* path);
// Calls `each` for every regular file in the directory, with the time of its last change in
// seconds. Nothing when the directory cannot be read.
using host_directory_entry = void (*)(const char* name, std::int64_t changed, void* context);
void host_list_directory(const char* path, host_directory_entry each, void* context);
// Writes a whole new file at `path`, crash-safe: the bytes go to a temporary file of the
// host's own beside it, are flushed, and the file is then renamed to `path` (replacing one that
// is there). A kill at any moment leaves no file or the whole one at `path`; a temporary file
// that a killed writer left is removed by the next write in that directory (only names of the
// host's own, made by a process that no longer runs). false with host_file_problem when it
// could not be written.
bool host_write_whole_file(const char* path, const void* bytes, std::size_t count);
bool host_remove_file(const char* path);

// A won time that the table screen shows but the score file does not hold yet: the player is
// still typing the name, or the table waits to be closed. A host whose process can end without
// a quit request reaching the program (a browser tab closed or reloaded) keeps the last entry it
// was given where it survives that end; an entry with `level` 0 says the entry is now saved and
// nothing is to be kept. At the program's start host_take_unsaved_entry hands back, and forgets,
// what a run that ended that way left: true and *entry when there is one. A host whose every end
// reaches the program's quit handler (the desktop, the scripted host) keeps nothing and answers
// false.
struct host_unsaved_entry {
    int level;     // 1..8, 0 for none
    char time[10]; // the time text "H:MM:SS.T" and its terminator
    char name[16]; // the name typed so far (printable codes 32..127) and its terminator
    // From the moment the win's replay is saved, just before its entry, the replay's file name
    // in the replays directory ("1-000404-5f3a9c1e.tumbo-replay", one for each win): a start
    // that finds the entry in the file already does not save it again. Empty before.
    char replay[48];
};
void host_keep_unsaved_entry(const host_unsaved_entry& entry);
bool host_take_unsaved_entry(host_unsaved_entry* entry);

// Which of the program's screens waits for keys, and the keys it takes there. A hint that lets
// a host offer what fits the moment (on-screen buttons, a gamepad's mapping, the text input of
// name entry, a pause when the window loses focus); the keys themselves still arrive through
// the key buffer, and a host may ignore the hint altogether. Given whenever the screen changes;
// `keys` and `regions` stay valid until the next call.
//
// A host with a pointer (touch, a mouse) may also turn a tap or a left click on the picture
// into the key of the context's region under it (host_pointer_key in host/screen_context.h),
// with x taken in the frame's own 640 columns wherever the picture stands and however it is
// scaled. That key enters the key buffer like any other; the program alone decides what it
// does (a game moves the cursor to the tapped peg and lifts or puts down there, as the keys
// would). Points outside every region, and screens without regions, give nothing.
void host_set_screen_context(const host_screen_context& context);

// Whether the player has a gamepad connected: a hint, as the one above, for what a screen
// says. A host without gamepads answers false.
bool host_gamepad_connected();
