// The window on the main thread: where it goes on the display, opening and closing it, full
// screen. Its state is shared with the present (present.h), which draws into it.
//
// How the picture reaches the window: by default, on a local X display at a whole-number scale,
// the present converts the changed rows into a 640 x 480 shared image and the X server scales
// them into the window (x_scaling.h); elsewhere it converts and scales them straight into the
// window's own surface (SDL_GetWindowSurface, which on X11 is a shared memory image).
// TUMBO_X_SCALING=0 keeps the scaling in the program. No OpenGL is loaded into the process. The
// software path holds every whole-number scale a display offers at a fraction of a millisecond per
// row band, so a GPU buys nothing here. A player who wants SDL's 2D renderer anyway (a GPU's vsync,
// another backend) names it in SDL_RENDER_DRIVER (opengl, opengles2, software, ...); the picture
// then goes through a streaming texture and that renderer.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "host/frame_convert.h"

inline constexpr int dac_bytes = 256 * 3;

struct window_side {
    SDL_Window* window = nullptr;
    // Only with SDL_RENDER_DRIVER set: the renderer and its streaming texture.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::array<std::uint32_t, frame_pixel_count> rgb{}; // the texture's rows, renderer only
    // The frame shown, as indices and DAC, to find the rows a new frame changes.
    std::array<std::uint8_t, frame_pixel_count> shown_pixels{};
    std::array<std::uint8_t, dac_bytes> shown_dac{};
    bool has_picture = false;
    // The window's surface and SDL's software renderer keep what was drawn from one present
    // to the next, so a frame that changes a few rows (the clock) needs only those drawn
    // again; the other renderers, and any window that was exposed, resized or newly made, get
    // the whole window.
    bool keeps_drawing = false;
    bool whole_window_due = true;
    int changed_first = host_screen_height, changed_last = -1; // rows since the last present
};
extern window_side& screen;

// Starts video, makes the window (and the renderer, when one was asked for); SDL's message in
// *message when the window cannot be had.
bool open_window(std::string* message);
void close_window();
void toggle_fullscreen(); // Alt+Enter
// The size in pixels that the present draws into now.
void window_pixel_size(int* width, int* height);
