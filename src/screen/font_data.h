// The fonts of the graphics library, generated at build time from the system's font files
// (tools/make_fonts.cpp): an 8 x 8 bitmap font and two stroked fonts, a gothic and a plain
// roman one, all covering the character codes 32..127.
#pragma once

#include <cstdint>

inline constexpr int font_first_char = 32;
inline constexpr int font_char_count = 96;

// Eight rows per character, the leftmost pixel in the top bit.
extern const std::uint8_t bitmap_glyphs[font_char_count][8];

// A stroked glyph is a run of points in its font's `_points` array: consecutive points are joined
// by lines, and a point whose x is `stroke_pen_up` lifts the pen. Coordinates are font units with
// y downward: capitals span -12..9, the baseline is at 9 and descenders reach 16. `left` and
// `right` are the glyph's side bearings, so its advance is right - left.
inline constexpr std::int8_t stroke_pen_up = -128;

struct stroke_point {
    std::int8_t x;
    std::int8_t y;
};

struct stroke_glyph {
    std::int8_t left;
    std::int8_t right;
    std::uint16_t first; // index of the first point in the font's points
    std::uint16_t count;
};

extern const stroke_glyph gothic_glyphs[font_char_count];
extern const stroke_point gothic_points[];
extern const stroke_glyph roman_glyphs[font_char_count];
extern const stroke_point roman_points[];
