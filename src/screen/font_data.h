// The two fonts of the graphics library, generated at build time from the system's font files
// (tools/make_fonts.cpp): an 8 x 8 bitmap font and a stroked gothic font, both covering the
// character codes 32..127.
#pragma once

#include <cstdint>

inline constexpr int font_first_char = 32;
inline constexpr int font_char_count = 96;

// Eight rows per character, the leftmost pixel in the top bit.
extern const std::uint8_t bitmap_glyphs[font_char_count][8];

// A stroked glyph is a run of points in `gothic_points`: consecutive points are joined by
// lines, and a point whose x is `gothic_pen_up` lifts the pen. Coordinates are font units with
// y downward: capitals span -12..9, the baseline is at 9 and descenders reach 16. `left` and
// `right` are the glyph's side bearings, so its advance is right - left.
inline constexpr std::int8_t gothic_pen_up = -128;

struct gothic_point {
    std::int8_t x;
    std::int8_t y;
};

struct gothic_glyph {
    std::int8_t left;
    std::int8_t right;
    std::uint16_t first; // index of the first point in gothic_points
    std::uint16_t count;
};

extern const gothic_glyph gothic_glyphs[font_char_count];
extern const gothic_point gothic_points[];
