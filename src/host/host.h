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

// A request from outside to end the program (the window closed, SIGINT, SIGTERM). The host
// calls the handler on the program's own thread, at its next wait (key read, poll or delay),
// so a file being written is always finished first. The console installs the handler (the
// program's own, then an exit with status 0); without one the host exits with status 0.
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
