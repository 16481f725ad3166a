// The mailbox between the desktop host's threads: the keys and the quit request for the program
// thread, the program thread's requests to the main thread (open or close the window, end the
// process) and their replies, the screen the program waits on, and, for the plain SDL present,
// the frame the program thread hands to the main thread. Each part says how either side is
// woken for it.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "host/key_buffer.h"
#include "host/screen_context.h"
#include "host/sdl/frame_changes.h"

// What the program thread asks of the main thread.
enum class request { none, open_display, close_display, exit };

// The state below is never destroyed: whatever ends the process (an exit from a library's error
// handler included) must not wait for a condition variable that a parked thread still holds.

// Everything but the frame, under one mutex.
struct shared_state {
    std::mutex mutex;
    std::condition_variable program_wake; // keys, quit requests, replies, redraws
    std::condition_variable main_wake;    // requests while no window is open
    key_buffer keys;
    bool quit_requested = false;
    bool quit_taken = false; // the program has seen the request: once is enough
    request pending = request::none;
    bool reply_ready = false;
    int open_result = 0;
    std::string open_message;
    int exit_status = 0;
    bool window_open = false; // the main thread then waits for the window's events
    int display_fd = -1;      // the X display's socket it waits on, or -1 (SDL's own wait)
    host_screen_context screen{host_screen::none, nullptr, 0};
    bool paused_for_focus = false; // a p sent for this running game already
};
extern shared_state& shared;

// The frame handed over for the plain SDL present: the program thread takes each new frame into
// it at a wait and adds what changed to `pending`; the main thread draws and clears that.
struct frame_handover {
    std::mutex mutex;
    shown_frame frame;
    frame_changes pending;
};
extern frame_handover& handover;

// Wakes the main thread, wherever it waits: its condition variable while no window is open, the
// eventfd while it waits on an X display, an SDL event in SDL's own wait. With shared.mutex held.
void wake_main_locked();
// Writes the eventfd alone, from any thread and with any lock held or not.
void poke_main();
// Set up by the main thread before any other thread starts.
void open_main_wake();
int main_wake_fd();
