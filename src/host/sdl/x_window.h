// The window on X11, through SDL's own connection: a window destroyed from outside (not closed
// through the window manager, which asks first) ends the program like a close, not through
// Xlib's fatal error handler; a display with no window manager has the window placed here; and
// what the main thread's wait asks of the display.
#pragma once

#include <SDL.h>
#include <dlfcn.h>

// Looks up one call of an X library opened by name (the game links none); false without it.
template <typename F> bool take_x_call(void* library, const char* name, F* call) {
    *call = library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    return *call != nullptr;
}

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
// Whether the display of the watched window offers the extension of that name. Main thread.
bool x_display_has_extension(const char* name);
// On an X display with no window manager nothing acts on SDL's request for full screen: the
// window keeps its size and place while SDL lays the picture out for the display's. True there
// (no client owns the screen's WM_Sn selection); false with a window manager or off X11.
bool x_without_window_manager();
// Moves and resizes the window, and raises it; for a display with no window manager.
void x_place_window(const SDL_Rect& where);
// Where the window is on a display with no window manager, as the X server has it (SDL's own
// record misses a move made by another client); false when that cannot be told.
bool x_window_place(SDL_Rect* where);
