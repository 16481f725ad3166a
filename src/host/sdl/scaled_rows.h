// The picture's rows, through the DAC and scaled, written into an SDL surface: where each
// source pixel lands in a window of a given size, and the one pass that writes them. Knows
// nothing of windows or threads, so any host that draws into an SDL surface can use it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "host/host.h"

// Where each source column and row lands: source column x covers the surface's columns
// [column_edge[x], column_edge[x + 1]), and likewise for rows. A whole-number scale gives runs
// of one length; any other size (a window smaller than the picture) gives runs that differ by
// one, nearest neighbour. Another kind of scaling (a smooth step down after a whole-number
// scale up) would change how a row is written, not this layout.
struct picture_layout {
    SDL_Rect where{}; // the picture's rectangle; black bars around it
    int scale = 0;    // the whole-number scale, or 0 when there is none
    std::array<int, host_screen_width + 1> column_edge{};
    std::array<int, host_screen_height + 1> row_edge{};
};

// The picture in a surface of w x h pixels: 4:3 between black bars, at the largest
// whole-number scale that fits, otherwise as large as fits.
picture_layout layout_for(int w, int h);

// The DAC (256 * 3 six-bit components) in a surface's pixel format, one value per index.
using surface_palette = std::array<Uint32, 256>;
void map_dac(const std::uint8_t* dac, const SDL_PixelFormat* format, surface_palette* out);

// Source rows first..last of `pixels` (640 * 480 indices) into the surface, in one pass: each
// pixel as its run of surface pixels on every surface row of its row's run. The surface must
// be locked where SDL says it must be.
void write_scaled_rows(SDL_Surface* surface, const picture_layout& layout,
                       const std::uint8_t* pixels, const surface_palette& palette, int first,
                       int last);
