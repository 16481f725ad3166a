// Tools for drawing the game's pictures with the graphics library: palette ramps laid into the
// free indices of a picture's colour table, ordered dithering along a ramp, and masks of text
// and shapes that the library draws on a scratch screen and that can then be thickened,
// outlined and shaded.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "screen/graphics.h"
#include "screen/palette.h" // picture_colours: the indices a picture may use

using picture_palette = std::array<std::uint8_t, 768>;

struct colour {
    int red, green, blue;
};

struct colour_stop {
    double at; // 0..1 along the ramp
    colour value;
};

colour mix(colour a, colour b, double t);

// The picture indices still free for ramps; fixed indices are taken first by the picture.
struct index_pool {
    std::array<bool, picture_colours> taken{};
};
void take_index(index_pool& pool, picture_palette& palette, int index, colour value);

// `count` indices running through the colour stops; index[0] is the colour at 0.
struct ramp {
    int count = 0;
    std::array<std::uint8_t, picture_colours> index{};
};
ramp take_ramp(index_pool& pool, picture_palette& palette, int count,
               std::initializer_list<colour_stop> stops);

// The ramp's index for position t (0..1) at pixel (x, y), ordered-dithered between the two
// nearest entries so that a gradient shows no bands.
std::uint8_t ramp_at(const ramp& r, double t, int x, int y);
double dither_threshold(int x, int y); // 0 <= value < 1

// A 640 x 480 coverage map.
struct mask {
    std::array<std::uint8_t, screen_width * screen_height> on{};
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < screen_width && y < screen_height &&
               on[static_cast<std::size_t>(y * screen_width + x)] != 0;
    }
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < screen_width && y < screen_height)
            on[static_cast<std::size_t>(y * screen_width + x)] = 1;
    }
};
using mask_ptr = std::unique_ptr<mask>;

// Runs `draw` on a cleared screen (drawing in any colour but 0) and keeps what it drew; the
// screen is cleared again afterwards, so masks are made before the picture is painted.
template <typename Draw> mask_ptr capture(Draw draw) {
    cleardevice();
    draw();
    auto m = std::make_unique<mask>();
    const std::uint8_t* pixels = screen_pixels();
    for (std::size_t i = 0; i < m->on.size(); ++i) m->on[i] = pixels[i] != 0;
    cleardevice();
    return m;
}

// Text in the library's font (0 bitmap, 4 gothic) at the given size, its top-left at (x, y).
mask_ptr text_mask(int font, int size, int x, int y, const char* text);
int text_width(int font, int size, const char* text);
// Every pixel within `radius` of a pixel of m (a round pen).
mask_ptr grown(const mask& m, double radius);
mask_ptr shifted(const mask& m, int dx, int dy);
mask_ptr without(const mask& m, const mask& cut);
mask_ptr joined(const mask& a, const mask& b);
// The mask enlarged `factor` times about the point (cx, cy); thin strokes stay unbroken.
mask_ptr scaled(const mask& m, double factor, int cx, int cy);

struct bounds {
    int left, top, right, bottom; // inclusive; left > right when empty
};
bounds bounds_of(const mask& m);

// Puts paint(x, y) on every pixel of the mask.
template <typename Paint> void paint(const mask& m, Paint paint_at) {
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (m.at(x, y)) putpixel(x, y, paint_at(x, y));
}

template <typename Paint> void paint_screen(Paint paint_at) {
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) putpixel(x, y, paint_at(x, y));
}
