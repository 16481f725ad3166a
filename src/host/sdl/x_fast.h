// The X fast paths, behind this one interface. On a local X display with shared memory the
// program thread presents every frame itself, at its waits, through an X connection of its own:
// the runs a frame changes (frame_changes.h) go through the DAC into shared images and from
// there into the window, clipped to those runs, scaled by the game where the X server draws in
// software (its scaling would cost the machine more than the game's) or by the X server with
// RENDER where a GPU backs it (x_present.cpp). Nothing waits for the server to answer. And the
// main thread waits for the display's events in poll on the display's socket and an eventfd of
// its own (x_wait.cpp).
// Where none of this can be had, the plain SDL present (present.h) takes over.
#pragma once

#include <SDL.h>

#include "host/host.h"
#include "host/sdl/scaled_rows.h"

// ---- presenting ----

// Main thread, with the window new and the program thread waiting for its reply: sets up the
// fast path for the window, and draws it black. False, with nothing kept, where it cannot be
// had (not X11, a remote display, no shared memory, not four bytes a pixel,
// TUMBO_X_SHM=0). *way then names how the picture is scaled, for the timing log.
bool x_present_open(SDL_Window* window, picture_scale mode, const char** way);
// Main thread, before the window goes (the program thread waiting, or ended); `window_gone`
// when it was destroyed from outside.
void x_present_close(bool window_gone);
// Whether frames go this way; changes only in open and close.
bool x_present_active();

// Program thread: presents what the frame changed since the last present, or all of it after
// x_present_redraw. With `pixels_same` its indices are known to be those presented last.
void x_present_frame(const host_frame& frame, bool pixels_same);
// Main thread: the window was exposed, resized or restored; the next present draws all of it.
void x_present_redraw();
// Program thread: a redraw was asked for and not done yet (a reason for its wait to end).
bool x_present_redraw_due();

// ---- the main thread's wait ----

// What ended a wait.
struct x_wake {
    bool display = false; // the display's socket has something, or SDL or Xlib hold events
    bool woken = false;   // the eventfd was written (and is cleared now)
    bool extra = false;   // the extra descriptor has something to read
};
// Sleeps in poll on the X display's socket `display_fd`, the eventfd `wake_fd` and `extra_fd`
// (-1: none) until one of them has something, for at most timeout_ms (-1: no limit). Events
// SDL or Xlib have already read off the socket (a reply waited for reads them too) end it at
// once, at no cost of a system call.
x_wake x_wait(int display_fd, int wake_fd, int extra_fd, int timeout_ms);
