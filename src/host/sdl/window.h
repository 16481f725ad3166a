// The window on the main thread: where it goes on the display, opening and closing it, full
// screen. Its state is shared with the plain SDL present (present.h), which draws into it.
//
// How the picture reaches the window: on a local X display, the program thread draws the runs a
// frame changes into shared memory and sends them into the window itself (x_fast.h), scaled by
// the game where the X server draws in software and by the X server where a GPU backs it
// (TUMBO_X_SCALING=0 or 1 chooses). Elsewhere (Wayland, a remote display, TUMBO_X_SHM=0) the main
// thread scales them straight into the window's own surface. No OpenGL is loaded into the
// process: either way holds every whole-number scale a display offers at a fraction of a
// millisecond a frame, so a GPU buys nothing here. A player who wants SDL's 2D renderer anyway
// (a GPU's vsync, another backend) names it in SDL_RENDER_DRIVER (opengl, opengles2, software,
// ...); the picture then goes through a streaming texture and that renderer.
#pragma once

#include <SDL.h>

#include <string>

#include "host/host.h"

struct window_side {
    SDL_Window* window = nullptr;
    // Only with SDL_RENDER_DRIVER set: the renderer and its streaming texture.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The window's surface and SDL's software renderer keep what was drawn from one present
    // to the next, so a frame that changes a few rows (the clock) needs only those drawn
    // again; the other renderers, and any window that was exposed, resized or newly made, get
    // the whole window.
    bool keeps_drawing = false;
    bool whole_window_due = true;
};
extern window_side& screen;

// Starts video, makes the window (and the renderer, when one was asked for); SDL's message in
// *message when the window cannot be had.
bool open_window(std::string* message);
void close_window();
void toggle_fullscreen(); // Alt+Enter
// The size in pixels that the present draws into now.
void window_pixel_size(int* width, int* height);
