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
// The program runs on one thread and blocks only in host_wait_key, host_poll_key,
// host_wait_key_for, host_wait_key_until and host_delay. Every one of these waits may hand control
// to the platform (present the frame, serve events, yield to a browser's event loop), and the
// program never spins without one of them. Nothing here calls back into the program except the quit
// handler, at a wait.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/keys.h"
#include "host/screen_context.h"

// The wall-clock reading that DOS function 0x2C gives.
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

// Graphics mode. `host_open_display` returns 0 when the screen is up, otherwise a non-zero
// code with a message for the player in *message (valid until the next call).
int host_open_display(const host_frame& frame, const char** message);
void host_close_display();

// Keyboard: the host's 15-key buffer. `host_poll_key` looks without consuming; with
// `may_wait` and no key there it first spends up to a millisecond waiting for one (a virtual
// millisecond on the scripted host), which is what keeps a tight polling loop cheap. The
// console asks for that wait only in a tight loop, never right after a delay or a key read.
// `host_wait_key` blocks.
bool host_poll_key(host_key* key, bool may_wait); // true and *key when a key is waiting
host_key host_wait_key();                         // blocks until a key arrives, consumes it

// Waits for a key without waking in between, exactly as long as the polling loop it replaces
// would look. Both return true as soon as a key is waiting (it stays in the buffer) and false
// when their time is up; the quit request is acted on as at every wait. The scripted host
// takes exactly the virtual time of the loop.
//   host_wait_key_for(ms): as `ms` rounds of host_poll_key(key, false) and host_delay(1). The
//     time is counted as host_delay counts it; the last look is one millisecond before the
//     end, so a key that arrives in the last millisecond is left for the next reader, and the
//     call then still lasts its whole time. 0 looks at nothing and returns at once.
//   host_wait_key_until(t): as a loop of host_poll_key(key, true) that ends once
//     host_time_of_day() reads `t` or later (up to 12 hours later; see host/time_of_day.h),
//     the time of day looked at before the keys in each round.
bool host_wait_key_for(unsigned ms);
bool host_wait_key_until(const host_time& t);

// Time. `host_delay` sleeps to an absolute deadline `ms` milliseconds after the call.
void host_delay(unsigned ms);
host_time host_time_of_day();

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

// A request from outside to end the program (the window closed, a signal). The host calls the
// handler once, on the program's own thread, at its next wait (key read, poll or delay), so a
// file being written is always finished first. The handler ends the program, or returns to put
// the quit off (a file is still being changed) and ends the program itself once it is done:
// the wait then goes on as if nothing had happened, and a repeated request changes nothing.
// The console installs the handler; without one the host exits with status 0.
using host_quit_handler = void (*)();
void host_set_quit_handler(host_quit_handler handler);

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
