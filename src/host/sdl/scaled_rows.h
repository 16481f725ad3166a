// The picture's rows, through the DAC and scaled, written into an SDL surface: where each
// source pixel lands in a window of a given size, and the one pass that writes them. Knows
// nothing of windows or threads, so any host that draws into an SDL surface can use it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/sdl/frame_changes.h"

// How a picture fills a window that is not a whole multiple of 640 x 480: `sharp` fills the
// largest 4:3 area that fits, each source pixel as nearest neighbour to the next whole scale
// above and then averaged down to the area (so every column and row keeps one width, with at
// most a one-pixel blend at its edges); `integer` stands at the largest whole-number scale
// between black bars. A whole-number fit gives the same pixels either way.
enum class picture_scale { sharp, integer };

// One surface column (or row) of a sharp layout: it takes `weight` / 256 of source `source`
// and the rest of source `source + 1` (weight 256: source alone).
struct sharp_tap {
    std::uint16_t source = 0;
    std::uint16_t weight = 256;
};

// Where each source column and row lands: source column x covers the surface's columns
// [column_edge[x], column_edge[x + 1]), and likewise for rows. A whole-number scale gives runs
// of one length; any other size gives runs that differ by one, nearest neighbour. A sharp
// layout also holds, for each column and row of the picture, the sources it averages; the
// edges then only mark where a band of rows begins.
struct picture_layout {
    SDL_Rect where{}; // the picture's rectangle; black bars around it
    int scale = 0;    // the whole-number scale, or 0 when there is none
    std::array<int, host_screen_width + 1> column_edge{};
    std::array<int, host_screen_height + 1> row_edge{};
    std::vector<sharp_tap> column_tap, row_tap; // empty unless sharp and not whole-number
};

// The picture in a surface of w x h pixels, 4:3: at the largest whole-number scale that fits
// (integer, or sharp where that fills the area), sharp over the largest area that fits, and
// nearest neighbour when the surface is smaller than the picture. Meant to be computed once
// per size: a sharp layout holds a tap for every column and row.
picture_layout layout_for(int w, int h, picture_scale mode);

// The taps that scale `source_size` pixels to `target_size` >= source_size sharply.
std::vector<sharp_tap> sharp_taps(int source_size, int target_size);

// The surface rows [*top, *bottom) that source rows first..last are written into.
void surface_rows_of(const picture_layout& layout, int first, int last, int* top, int* bottom);

// The DAC (256 * 3 six-bit components) in a surface's pixel format, one value per index.
using surface_palette = std::array<Uint32, 256>;
void map_dac(const std::uint8_t* dac, const SDL_PixelFormat* format, surface_palette* out);

// Source rows first..last of `pixels` (640 * 480 indices) into the surface, in one pass: each
// pixel as its run of surface pixels on every surface row of its row's run, or (sharp) every
// surface row the rows touch, averaged from the whole frame. A sharp layout on a surface whose
// pixels are not 8-bit channels falls back to nearest neighbour. The surface must be locked
// where SDL says it must be.
void write_scaled_rows(SDL_Surface* surface, const picture_layout& layout,
                       const std::uint8_t* pixels, const surface_palette& palette, int first,
                       int last);

// The due runs of source rows first..last (changes.due), scaled: at a whole-number scale only
// those runs are written, each run as its block of surface pixels (at scale 2 with four bytes a
// pixel, a cache line on each surface row); elsewhere (sharp, or smaller than the picture) each
// row with a due run is written whole, as write_scaled_rows writes it. A frame drawn this way
// over the one before it is the frame write_scaled_rows draws whole.
void write_due_runs(SDL_Surface* surface, const picture_layout& layout, const std::uint8_t* pixels,
                    const surface_palette& palette, const frame_changes& changes, int first,
                    int last);
