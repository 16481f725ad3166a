// A window destroyed from outside (not closed through the window manager, which asks first)
// must end the program like a close, not through Xlib's fatal error handler.
#pragma once

#include <SDL.h>

// Before SDL's video starts, so that X errors SDL does not handle reach this host's handler.
void prepare_x_errors();
// Watches the window on X11; elsewhere does nothing.
void watch_window_loss(SDL_Window* window);
// The X picture drawn into the window: errors about it tell of the window's loss too.
void watch_window_picture(unsigned long picture);
// Before the program's own close of the window: errors about it are harmless from now on.
void forget_window();
// True for the event that tells the window is gone.
bool is_window_loss(const SDL_Event& event);
// True once the window is gone: nothing may be drawn into it any more.
bool window_lost();
// The socket of the X display the watched window is on, or -1 (not X11, or the window gone).
int window_display_fd();
// True when Xlib holds events it has read off the display's socket (a reply waited for reads
// them too); looks at no socket. Main thread.
bool x_events_waiting();
