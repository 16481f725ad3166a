// The X server scales the picture: on a local X display with the RENDER and MIT-SHM extensions
// the present writes the frame at 640 x 480 into shared memory, and the server copies the
// changed rows into a pixmap of its own and scales them into the window, nearest neighbour at a
// whole-number scale. A scale-2 frame then costs the program a quarter of the memory writes of
// one scaled on its side. Main thread only, like the window.
#pragma once

#include <SDL.h>

#include "host/sdl/scaled_rows.h"

// Sets it up for the window; false (and nothing kept) where the display cannot do it: not X11,
// a remote display, no RENDER or shared memory, a pixel size other than four bytes.
bool x_scaling_open(SDL_Window* window);
// Before the window is destroyed; `window_gone` when it was destroyed from outside already.
void x_scaling_close(bool window_gone);
// The 640 x 480 surface over the shared image, or null when the server does not scale.
SDL_Surface* x_scaling_surface();

// Source rows first..last of the image into the window at `layout`, which must stand at a
// whole-number scale.
struct source_band {
    int first = 0, last = -1;
};
// Sends the bands, and with `bars` the black around the picture in a window of w x h, then
// waits until the server has taken the image, which may then be written again.
void x_scaling_send(const picture_layout& layout, const source_band* bands, int count, bool bars,
                    int w, int h);
