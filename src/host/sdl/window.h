// The window on the main thread: where it goes on the display, opening and closing it, full
// screen. Its state is shared with the present (present.h), which draws into it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "host/frame_convert.h"

inline constexpr int dac_bytes = 256 * 3;

struct window_side {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::array<std::uint32_t, frame_pixel_count> rgb{};
    // The frame in the texture, as indices and DAC, to find the rows a new frame changes.
    std::array<std::uint8_t, frame_pixel_count> shown_pixels{};
    std::array<std::uint8_t, dac_bytes> shown_dac{};
    bool has_picture = false;
    // SDL's software renderer keeps what it drew from one present to the next, so a frame that
    // changes a few rows (the clock) needs only those drawn again; the other renderers, and
    // any window that was exposed, resized or newly made, get the whole window.
    bool keeps_drawing = false;
    bool whole_window_due = true;
    int changed_first = host_screen_height, changed_last = -1; // rows since the last present
};
extern window_side& screen;

// Starts video, makes the window and its renderer; SDL's message in *message when the window
// cannot be had.
bool open_window(std::string* message);
void close_window();
void toggle_fullscreen(); // Alt+Enter
