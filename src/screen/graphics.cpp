// The graphics library: a software renderer over one framebuffer of palette indices.
//
// Every primitive clips against the screen before it touches a pixel, working in 64-bit (or
// 128-bit, where products of two coordinates arise) arithmetic, so any int coordinates are
// safe and drawing far off the screen costs no more than drawing on it.
#include "screen/graphics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "screen/font_data.h"

namespace {

static_assert(screen_width == host_screen_width && screen_height == host_screen_height);

constexpr int user_driver_number = 10;
constexpr int error_display_failed = -2; // no screen could be opened
constexpr int max_text_size = 10;        // larger sizes are drawn at this size

// Pattern 9: alternate pixels, shifted by one on alternate rows, so that half of the area
// shows the fill colour and the other half the background index 0 in an even weave. The
// pattern is anchored to the screen, not to the shape, so neighbouring fills line up.
constexpr std::array<std::uint8_t, 8> interleave_bits = {0xAA, 0x55, 0xAA, 0x55,
                                                         0xAA, 0x55, 0xAA, 0x55};

struct drawing_state {
    int colour = 255;
    int fill_pattern = solid_fill;
    int fill_colour = 255;
    int font = bitmap_font;
    int text_size = 1;
    int cursor_x = 0;
    int cursor_y = 0;
    int result = 0;
    bool display_open = false;
};

// Aligned so that every row starts on a multiple of 16 bytes (the fills write runs of 16).
alignas(16) std::array<std::uint8_t, screen_width * screen_height> pixels{};
static_assert(screen_width % 16 == 0);
std::array<std::uint8_t, host_dac_bytes> dac{};
std::uint32_t generation = 0;
std::uint32_t pixels_generation = 0;
drawing_state state;
const char* display_message = "";

// The DAC's port-side state: the entry being written and which of its three components
// comes next.
int dac_write_index = 0;
int dac_component = 0;

using wide = __int128;

// The drawing code compares with these rather than with std::min and std::max, which take their
// arguments by reference: under the sanitizers each such argument gets a guarded stack slot of
// its own, and the fills and lines run thousands of times a screen.
constexpr std::int64_t smaller(std::int64_t a, std::int64_t b) {
    return b < a ? b : a;
}
constexpr std::int64_t larger(std::int64_t a, std::int64_t b) {
    return a < b ? b : a;
}

// Set while a replay is proved: nothing is drawn, for speed, since nothing the game decides
// depends on what the screen shows.
bool discarded = false;

void changed() {
    ++generation;
    ++pixels_generation;
}

std::uint8_t as_index(int colour) {
    return static_cast<std::uint8_t>(colour & 0xFF);
}

bool on_screen(std::int64_t x, std::int64_t y) {
    return x >= 0 && x < screen_width && y >= 0 && y < screen_height;
}

void plot(std::int64_t x, std::int64_t y, std::uint8_t colour) {
    if (on_screen(x, y)) pixels[static_cast<std::size_t>(y * screen_width + x)] = colour;
}

// 16 neighbouring pixels, written at once.
using pixel_run = unsigned __int128;
constexpr std::int64_t run_pixels = sizeof(pixel_run);

// Where pixel i of 8 neighbouring ones lies in the 8-byte word read from them.
constexpr int byte_of_pixel(int i) {
    return std::endian::native == std::endian::little ? i : 7 - i;
}

pixel_run repeated(std::uint64_t eight) {
    return pixel_run{eight} << 64 | eight;
}

// Writes `run` at `at`, which lies on a multiple of 16 bytes.
void put_run(std::uint8_t* at, pixel_run run) {
    std::memcpy(__builtin_assume_aligned(at, run_pixels), &run, sizeof run);
}

// Sets the pixels first..last of a row (on the screen, first <= last) to one colour. Under
// AddressSanitizer a memset checks its range in calls of its own, which for spans of 16 to 160
// pixels (the clock's box, the discs' rows, lines) costs more than the writing: those are
// written 16 pixels at a time, the first and the last run overlapping the aligned ones between.
void set_span(std::uint8_t* row, std::int64_t first, std::int64_t last, std::uint8_t colour) {
    const auto count = static_cast<std::size_t>(last - first + 1);
    std::uint8_t* const at = row + first;
    if (count < run_pixels || count > 160) {
        std::memset(at, colour, count);
        return;
    }
    const pixel_run run = repeated(colour * std::uint64_t{0x0101010101010101});
    std::memcpy(at, &run, sizeof run);
    std::memcpy(at + count - run_pixels, &run, sizeof run);
    for (std::int64_t x = (first + run_pixels) & ~(run_pixels - 1); x + run_pixels <= last + 1;
         x += run_pixels)
        put_run(row + x, run);
}

// Floor division for a positive divisor.
template <typename T> T floor_div(T numerator, T divisor) {
    T q = numerator / divisor;
    if (numerator % divisor != 0 && numerator < 0) --q;
    return q;
}

// The steps of a line from `first` to `last` along its major axis: the minor coordinate is
// y1 + floor((2 (a - x1) dy + dx) / 2 dx), divided once and then carried along, since each step
// adds 2 dy to the numerator and never more than one divisor. T holds every intermediate value.
template <typename T>
void step_line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
               std::int64_t first, std::int64_t last, bool x_major, std::uint8_t colour) {
    const T dx = static_cast<T>(x2) - x1;
    const T dy = static_cast<T>(y2) - y1;
    const T divisor = dx == 0 ? 1 : 2 * dx;
    const T step = dx == 0 ? 0 : 2 * dy;
    const T numerator = dx == 0 ? 0 : 2 * (static_cast<T>(first) - x1) * dy + dx;
    T quotient = floor_div<T>(numerator, divisor);
    T remainder = numerator - quotient * divisor;
    for (std::int64_t a = first;; ++a) {
        const std::int64_t b = y1 + static_cast<std::int64_t>(quotient);
        if (x_major)
            plot(a, b, colour);
        else
            plot(b, a, colour);
        if (a == last) break;
        remainder += step;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++quotient;
        } else if (remainder < 0) {
            remainder += divisor;
            --quotient;
        }
    }
}

// The same steps for a line whose minor coordinate stays on the screen from end to end (it lies
// between the two end points' own): once the major axis is clipped, every pixel is on the
// screen and is written without a check, walking a pointer along the rows or the columns.
void step_line_on_screen(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                         std::int64_t first, std::int64_t last, bool x_major, std::uint8_t colour) {
    const std::int64_t dx = x2 - x1;
    const std::int64_t dy = y2 - y1;
    const std::ptrdiff_t along = x_major ? 1 : screen_width;
    const std::ptrdiff_t across = x_major ? screen_width : 1;
    if (dy == 0 && x_major) // along a row: one span
        return set_span(&pixels[static_cast<std::size_t>(y1 * screen_width)], first, last, colour);
    if (dy == 0) { // along a column: no steps across, and nothing to divide
        std::uint8_t* p = &pixels[static_cast<std::size_t>(first * screen_width + y1)];
        for (std::int64_t a = first; a <= last; ++a, p += screen_width) *p = colour;
        return;
    }
    const std::int64_t divisor = dx == 0 ? 1 : 2 * dx;
    const std::int64_t step = dx == 0 ? 0 : 2 * dy;
    const std::int64_t numerator = dx == 0 ? 0 : 2 * (first - x1) * dy + dx;
    const std::int64_t quotient = floor_div(numerator, divisor);
    std::int64_t remainder = numerator - quotient * divisor;
    const std::int64_t b = y1 + quotient;
    std::uint8_t* p =
        pixels.data() + (x_major ? b * screen_width + first : first * screen_width + b);
    for (std::int64_t a = first;; ++a, p += along) {
        *p = colour;
        if (a == last) break;
        remainder += step;
        if (remainder >= divisor) {
            remainder -= divisor;
            p += across;
        } else if (remainder < 0) {
            remainder += divisor;
            p -= across;
        }
    }
}

// A line's end points in stepping order: turned so that x is the major axis (x_major tells
// whether it was already) and ordered along it, so a line and its reverse set the same pixels.
struct line_ends {
    std::int64_t x1, y1, x2, y2;
    bool x_major;
};

line_ends ordered_ends(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    const std::int64_t a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    const std::int64_t a2 = x_major ? x2 : y2, b2 = x_major ? y2 : x2;
    if (a1 > a2) return {a2, b2, a1, b1, x_major};
    return {a1, b1, a2, b2, x_major};
}

// A line with both end points included. For each step along the major axis the minor
// coordinate is the exact value rounded half up; only the steps that fall on the screen are
// visited. The end points are ordered first, so a line and its reverse set the same pixels.
void draw_line(std::int64_t from_x, std::int64_t from_y, std::int64_t to_x, std::int64_t to_y,
               std::uint8_t colour) {
    const line_ends ends = ordered_ends(from_x, from_y, to_x, to_y);
    const std::int64_t x1 = ends.x1, y1 = ends.y1, x2 = ends.x2, y2 = ends.y2;
    const bool x_major = ends.x_major;
    const std::int64_t major_limit = (x_major ? screen_width : screen_height) - 1;
    const std::int64_t first = larger(x1, 0);
    const std::int64_t last = smaller(x2, major_limit);
    if (first > last) return;
    // Coordinates of the program's own drawing are small: its lines step in 64-bit arithmetic,
    // and only lines of huge coordinates pay for 128-bit.
    constexpr std::int64_t small = std::int64_t{1} << 29;
    const bool small_line = x2 - x1 < small && std::llabs(y2 - y1) < small && x1 > -small;
    const std::int64_t minor_limit = (x_major ? screen_height : screen_width) - 1;
    const bool minor_on_screen = y1 >= 0 && y1 <= minor_limit && y2 >= 0 && y2 <= minor_limit;
    if (small_line && minor_on_screen)
        step_line_on_screen(x1, y1, x2, y2, first, last, x_major, colour);
    else if (small_line)
        step_line<std::int64_t>(x1, y1, x2, y2, first, last, x_major, colour);
    else
        step_line<wide>(x1, y1, x2, y2, first, last, x_major, colour);
}

bool fill_bit(std::int64_t x, std::int64_t y) {
    if (state.fill_pattern != interleave_fill) return true;
    return (interleave_bits[static_cast<std::size_t>(y & 7)] >> (7 - (x & 7))) & 1;
}

// One row of the fill style from x1 to x2 inclusive, clipped.
void fill_span(std::int64_t x1, std::int64_t x2, std::int64_t y) {
    if (y < 0 || y >= screen_height) return;
    x1 = larger(x1, 0);
    x2 = smaller(x2, screen_width - 1);
    if (x1 > x2) return;
    const std::uint8_t colour = as_index(state.fill_colour);
    std::uint8_t* row = &pixels[static_cast<std::size_t>(y * screen_width)];
    if (state.fill_pattern != interleave_fill) return set_span(row, x1, x2, colour);
    // Pattern 9 repeats every 8 pixels of a row, anchored to the screen: one run of it is laid
    // out and written along the row's whole runs, the pixels at either end one by one.
    std::uint64_t eight = 0;
    for (int i = 0; i < 8; ++i) {
        if (fill_bit(i, y)) eight |= std::uint64_t{colour} << (8 * byte_of_pixel(i));
    }
    const pixel_run run = repeated(eight);
    std::int64_t x = x1;
    for (; x <= x2 && (x & (run_pixels - 1)) != 0; ++x) row[x] = fill_bit(x, y) ? colour : 0;
    for (; x + run_pixels <= x2 + 1; x += run_pixels) put_run(row + x, run);
    for (; x <= x2; ++x) row[x] = fill_bit(x, y) ? colour : 0;
}

void colour_span(std::int64_t x1, std::int64_t x2, std::int64_t y, std::uint8_t colour) {
    if (y < 0 || y >= screen_height) return;
    x1 = larger(x1, 0);
    x2 = smaller(x2, screen_width - 1);
    if (x1 <= x2) set_span(&pixels[static_cast<std::size_t>(y * screen_width)], x1, x2, colour);
}

// Half the width of an ellipse's row dy rows from the centre, or -1 beyond its top and
// bottom. A pixel belongs to the ellipse when its centre lies inside the ellipse with radii
// half a pixel larger, which spans exactly centre +- radius on both axes.
std::int64_t ellipse_half_width(std::int64_t dy, std::int64_t rx, std::int64_t ry) {
    if (dy < -ry || dy > ry) return -1;
    const double t = static_cast<double>(dy) / (static_cast<double>(ry) + 0.5);
    return static_cast<std::int64_t>(
        std::floor((static_cast<double>(rx) + 0.5) * std::sqrt(t * t < 1.0 ? 1.0 - t * t : 0.0)));
}

// Images: a header of width and height (16 bits each, little-endian) and the pixels row by
// row. Rectangles larger than the header can describe have no image (size 0).
constexpr std::int64_t image_header = 4;
constexpr std::int64_t image_max_side = 0xFFFF;

struct image_rect {
    std::int64_t left, top, width, height;
};

bool image_bounds(int left, int top, int right, int bottom, image_rect* rect) {
    const std::int64_t l = smaller(left, right), r = larger(left, right);
    const std::int64_t t = smaller(top, bottom), b = larger(top, bottom);
    *rect = {l, t, r - l + 1, b - t + 1};
    return rect->width <= image_max_side && rect->height <= image_max_side;
}

// Text metrics of the stroked font for each size: horizontal and vertical pixels per font
// unit, and the distance from the top of the text to the baseline. The font's capitals are 21
// units tall and its descenders reach 7 units below the baseline.
//   size 4: capitals 21 px, baseline 32 px below the top; a digit and "_" stay within the
//           rows top+8 .. top+40 and the columns left .. left+20 (the menu's digit field);
//   size 3: capitals 16 px, baseline 24 px below the top, so size-3 text placed 8 px lower
//           than size-4 text stands on the same baseline;
//   size 2: capitals 12 px with the baseline 20 px below the top: every glyph, the tallest
//           brackets included, stays within the rows top+6 .. top+24 (inside the name cell that
//           a backspace erases, top+6 .. top+25) and any single character fits a 16 px cell, so
//           rows 20 px apart never touch and "9:59:59.9" is 84 px wide.
// Other sizes scale the size-4 metrics in proportion.
struct stroke_metrics {
    double x_scale;
    double y_scale;
    double baseline;
};

stroke_metrics gothic_metrics(int size) {
    switch (size) {
    case 2:
        return {0.54, 0.56, 20.0};
    case 3:
        return {0.675, 0.75, 24.0};
    case 4:
        return {0.9, 1.0, 32.0};
    default: {
        const double f = std::max(size, 1) / 4.0;
        return {0.9 * f, 1.0 * f, 32.0 * f};
    }
    }
}

// Both stroked fonts share the Hershey frame: capitals from -12 to the baseline at 9.
constexpr int gothic_baseline_unit = 9;
// The roman glyphs are drawn a tenth narrower than the gothic ones at the same size: their
// round letters are wider, and lines of body text then hold as many words.
constexpr double roman_narrowing = 0.9;
constexpr int gothic_descent_units = 7;

struct stroke_font {
    const stroke_glyph* glyphs;
    const stroke_point* points;
    stroke_metrics metrics;
};

stroke_font current_strokes() {
    stroke_metrics m = gothic_metrics(state.text_size);
    if (state.font != roman_font) return {gothic_glyphs, gothic_points, m};
    m.x_scale *= roman_narrowing;
    return {roman_glyphs, roman_points, m};
}

bool stroked(int font) {
    return font == gothic_font || font == roman_font;
}

int glyph_index(unsigned char c) {
    if (c < font_first_char || c >= font_first_char + font_char_count) return -1;
    return c - font_first_char;
}

int advance_units(const stroke_font& font, unsigned char c) {
    int i = glyph_index(c);
    if (i < 0) i = 0; // unknown characters take the space's width
    return font.glyphs[i].right - font.glyphs[i].left;
}

std::int64_t round_to_pixel(double v) {
    return static_cast<std::int64_t>(std::floor(v + 0.5));
}

// Walks the strokes of a text placed with its top-left corner at (0, 0): `segment` for each
// line of a stroke (both ends included), `dot` for a stroke of one point. Text placed
// elsewhere sets the same pixels moved by its corner.
template <typename Segment, typename Dot>
void walk_strokes(const char* text, Segment segment, Dot dot) {
    const stroke_font font = current_strokes();
    const stroke_metrics m = font.metrics;
    std::int64_t pen_units = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const int i = glyph_index(c);
        if (i >= 0) {
            const stroke_glyph& g = font.glyphs[i];
            auto px = [&](int gx) {
                return round_to_pixel((static_cast<double>(pen_units) + gx - g.left) * m.x_scale);
            };
            auto py = [&](int gy) {
                return round_to_pixel(m.baseline + (gy - gothic_baseline_unit) * m.y_scale);
            };
            bool pen_down = false;
            bool last_drawn = false; // the pixel at (last_x, last_y) has been set
            std::int64_t last_x = 0, last_y = 0;
            for (int k = 0; k < g.count; ++k) {
                const stroke_point& pt = font.points[g.first + k];
                if (pt.x == stroke_pen_up) {
                    pen_down = false;
                    continue;
                }
                const std::int64_t nx = px(pt.x), ny = py(pt.y);
                const bool moved = nx != last_x || ny != last_y;
                if (pen_down) {
                    // Small sizes round many steps of a stroke to no move at all.
                    if (moved || !last_drawn) segment(last_x, last_y, nx, ny);
                    last_drawn = true;
                } else if (k + 1 >= g.count || font.points[g.first + k + 1].x == stroke_pen_up) {
                    dot(nx, ny);
                    last_drawn = true;
                } else {
                    last_drawn = false;
                }
                last_x = nx;
                last_y = ny;
                pen_down = true;
            }
        }
        pen_units += advance_units(font, c);
    }
}

void draw_strokes_directly(std::int64_t x, std::int64_t y, const char* text) {
    const std::uint8_t colour = as_index(state.colour);
    walk_strokes(
        text,
        [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
            draw_line(x + x1, y + y1, x + x2, y + y2, colour);
        },
        [&](std::int64_t dx, std::int64_t dy) { plot(x + dx, y + dy, colour); });
}

// The pixels of a line with small coordinates, as draw_line sets them before clipping.
template <typename Put>
void line_pixels(std::int64_t from_x, std::int64_t from_y, std::int64_t to_x, std::int64_t to_y,
                 Put put) {
    const line_ends ends = ordered_ends(from_x, from_y, to_x, to_y);
    const std::int64_t x1 = ends.x1, y1 = ends.y1, x2 = ends.x2, y2 = ends.y2;
    const bool x_major = ends.x_major;
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    for (std::int64_t a = x1; a <= x2; ++a) {
        const std::int64_t b = dx == 0 ? y1 : y1 + floor_div(2 * (a - x1) * dy + dx, 2 * dx);
        if (x_major)
            put(a, b);
        else
            put(b, a);
    }
}

// Stroked texts are drawn from their pixels once a text has been drawn a few times in the same
// font and size: the screens draw the same lines over and over, and a line's pixels cost far less
// to set than its strokes to walk. A text too long, or with too many pixels, is always walked. When
// the kept pixels fill their store it is emptied and starts again.
constexpr int kept_texts = 64;
constexpr std::size_t kept_text_chars = 48;
constexpr std::size_t kept_text_pixels = 4096;   // at most, for one text
constexpr std::size_t kept_pixels_total = 65536; // for all of them
constexpr int seen_texts = 64;

struct text_key {
    int font = -1;
    int size = 0;
    std::uint64_t hash = 0; // of the text, so that most texts differ at the first look
    std::array<char, kept_text_chars> text{};
};

// A pixel of a kept text, from the text's top-left corner; `offset` is the same place in the
// screen's bytes, for a text that lies wholly on the screen.
struct kept_pixel {
    std::int16_t column;
    std::int16_t row;
    std::int32_t offset;
};

struct kept_text {
    text_key key;
    std::size_t first = 0; // in kept_pixels
    std::size_t count = 0;
    std::int64_t left = 0, top = 0, right = -1, bottom = -1; // the pixels' bounds
};

struct text_store {
    std::array<kept_text, kept_texts> texts;
    int text_count = 0;
    std::array<kept_pixel, kept_pixels_total> pixels;
    std::size_t pixel_count = 0;
    std::array<text_key, seen_texts> seen;  // texts drawn lately but not kept, with
    std::array<int, seen_texts> times_seen; // how often they have been drawn
    int next_seen = 0;
};
text_store kept;

bool same_key(const text_key& a, const text_key& b) {
    if (a.hash != b.hash || a.font != b.font || a.size != b.size) return false;
    for (std::size_t i = 0; i < kept_text_chars; ++i)
        if (a.text[i] != b.text[i]) return false;
    return true;
}

// Keeps the pixels of the current style's text; nullptr when they do not fit. A text is drawn
// in one colour, so the order of its pixels does not matter: they are kept row by row, each
// once however many strokes cross it.
const kept_text* keep_pixels(const text_key& key, const char* text) {
    if (kept.text_count == kept_texts || kept.pixel_count + kept_text_pixels > kept_pixels_total) {
        kept.text_count = 0;
        kept.pixel_count = 0;
    }
    kept_text& k = kept.texts[static_cast<std::size_t>(kept.text_count)];
    k.first = kept.pixel_count;
    k.count = 0;
    k.left = k.top = INT64_MAX;
    k.right = k.bottom = INT64_MIN;
    kept_pixel* const start = &kept.pixels[k.first];
    kept_pixel* out = start;
    bool fits = true;
    const auto put = [&](std::int64_t px, std::int64_t py) {
        if (!fits) return;
        if (k.count > 0 && out[-1].column == px && out[-1].row == py) return;
        const bool small = px >= INT16_MIN && px <= INT16_MAX && py >= INT16_MIN && py <= INT16_MAX;
        if (!small || k.count == kept_text_pixels) {
            fits = false;
            return;
        }
        out->column = static_cast<std::int16_t>(px);
        out->row = static_cast<std::int16_t>(py);
        out->offset = static_cast<std::int32_t>(py * screen_width + px);
        ++out;
        ++k.count;
        k.left = smaller(k.left, px);
        k.right = larger(k.right, px);
        k.top = smaller(k.top, py);
        k.bottom = larger(k.bottom, py);
    };
    walk_strokes(
        text,
        [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
            line_pixels(x1, y1, x2, y2, put);
        },
        put);
    if (!fits) return nullptr;
    const auto before = [](const kept_pixel& a, const kept_pixel& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    const auto same = [](const kept_pixel& a, const kept_pixel& b) {
        return a.row == b.row && a.column == b.column;
    };
    std::sort(start, out, before);
    k.count = static_cast<std::size_t>(std::unique(start, out, same) - start);
    if (k.count == 0) {
        k.left = k.top = 0;
        k.right = k.bottom = -1;
    }
    k.key = key;
    kept.pixel_count += k.count;
    ++kept.text_count;
    return &k;
}

void draw_kept(std::int64_t x, std::int64_t y, const kept_text& k) {
    const std::uint8_t colour = as_index(state.colour);
    const bool inside = x + k.left >= 0 && x + k.right < screen_width && y + k.top >= 0 &&
                        y + k.bottom < screen_height;
    const kept_pixel* const first = &kept.pixels[k.first];
    const kept_pixel* const end = first + k.count;
    if (inside) {
        const std::int64_t corner = y * screen_width + x;
        for (const kept_pixel* at = first; at != end; ++at)
            pixels[static_cast<std::size_t>(corner + at->offset)] = colour;
        return;
    }
    for (const kept_pixel* at = first; at != end; ++at) plot(x + at->column, y + at->row, colour);
}

void draw_strokes(std::int64_t x, std::int64_t y, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= kept_text_chars) return draw_strokes_directly(x, y, text);
    text_key key;
    key.font = state.font;
    key.size = state.text_size;
    key.hash = 14695981039346656037u;
    for (std::size_t i = 0; i < length; ++i) {
        key.text[i] = text[i];
        key.hash = (key.hash ^ static_cast<unsigned char>(text[i])) * 1099511628211u;
    }
    for (int i = 0; i < kept.text_count; ++i)
        if (same_key(kept.texts[static_cast<std::size_t>(i)].key, key))
            return draw_kept(x, y, kept.texts[static_cast<std::size_t>(i)]);
    // Kept from the third time on: a text drawn twice on one screen and never again is walked.
    const auto seen_end = kept.seen.end();
    const auto found = std::find_if(kept.seen.begin(), seen_end,
                                    [&](const text_key& s) { return same_key(s, key); });
    if (found == seen_end) {
        kept.seen[static_cast<std::size_t>(kept.next_seen)] = key;
        kept.times_seen[static_cast<std::size_t>(kept.next_seen)] = 1;
        kept.next_seen = (kept.next_seen + 1) % seen_texts;
        return draw_strokes_directly(x, y, text);
    }
    int& times = kept.times_seen[static_cast<std::size_t>(found - kept.seen.begin())];
    if (++times < 3) return draw_strokes_directly(x, y, text);
    const kept_text* k = keep_pixels(key, text);
    if (!k) {
        times = INT_MIN; // too large to keep: not tried again
        return draw_strokes_directly(x, y, text);
    }
    draw_kept(x, y, *k);
}

// For each row of bits of a bitmap glyph, the leftmost pixel in the top bit: the mask that
// covers its set pixels among 8 neighbouring screen bytes, in the machine's byte order.
constexpr std::array<std::uint64_t, 256> glyph_row_masks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (int bits = 0; bits < 256; ++bits) {
        for (int col = 0; col < 8; ++col) {
            if ((bits >> (7 - col)) & 1)
                masks[bits] |= std::uint64_t{0xFF} << (8 * byte_of_pixel(col));
        }
    }
    return masks;
}();

void draw_bitmap_text(std::int64_t x, std::int64_t y, const char* text) {
    const std::uint8_t colour = as_index(state.colour);
    const int size = state.text_size < 1 ? 1 : state.text_size;
    for (const char* p = text; *p; ++p, x += 8 * size) {
        const int i = glyph_index(static_cast<unsigned char>(*p));
        if (i < 0) continue;
        const bool inside =
            x >= 0 && x + 8 * size <= screen_width && y >= 0 && y + 8 * size <= screen_height;
        if (inside && size == 1) { // the common case: one pixel a bit, no clipping
            // Each row of the glyph is 8 neighbouring pixels, changed at once where its bits say.
            const std::uint64_t ink = colour * std::uint64_t{0x0101010101010101};
            std::uint8_t* out = &pixels[static_cast<std::size_t>(y * screen_width + x)];
            for (int row = 0; row < 8; ++row, out += screen_width) {
                const std::uint8_t bits = bitmap_glyphs[i][row];
                if (bits == 0) continue;
                const std::uint64_t mask = glyph_row_masks[bits];
                std::uint64_t eight;
                std::memcpy(&eight, out, sizeof eight);
                eight = (eight & ~mask) | (ink & mask);
                std::memcpy(out, &eight, sizeof eight);
            }
            continue;
        }
        for (int row = 0; row < 8; ++row) {
            const std::uint8_t bits = bitmap_glyphs[i][row];
            for (int col = 0; col < 8; ++col) {
                if (!((bits >> (7 - col)) & 1)) continue;
                for (int sy = 0; sy < size; ++sy)
                    colour_span(x + col * size, x + col * size + size - 1, y + row * size + sy,
                                colour);
            }
        }
    }
}

} // namespace

int installuserdriver(const char*, int (*)()) {
    return user_driver_number;
}

void initgraph(int* driver, int* mode, const char*) {
    (void)driver;
    (void)mode;
    const char* message = "";
    const host_frame frame{pixels.data(), dac.data(), &generation, &pixels_generation};
    if (host_open_display(frame, &message) != 0) {
        display_message = message ? message : "graphics display could not be opened";
        state.result = error_display_failed;
        state.display_open = false;
        return;
    }
    state.result = 0;
    state.display_open = true;
}

// As the classic interface does, reading the result also clears it.
int graphresult() {
    const int result = state.result;
    state.result = 0;
    return result;
}

const char* grapherrormsg(int code) {
    if (code == 0) return "No error";
    if (code == error_display_failed) return display_message;
    return "Graphics error";
}

void closegraph() {
    if (!state.display_open) return;
    host_close_display();
    state.display_open = false;
}

void setcolor(int colour) {
    state.colour = colour & 0xFF;
}
int getcolor() {
    return state.colour;
}
// Lines are always solid, one pixel wide, and overwrite the screen.
void setlinestyle(int, unsigned, int) {}
void setwritemode(int) {}

void setfillstyle(int pattern, int colour) {
    state.fill_pattern = pattern == interleave_fill ? interleave_fill : solid_fill;
    state.fill_colour = colour & 0xFF;
}

void settextstyle(int font, int, int size) {
    state.font = stroked(font) ? font : bitmap_font;
    state.text_size = std::clamp(size, 1, max_text_size);
}

void cleardevice() {
    if (discarded) return;
    pixels.fill(0);
    state.cursor_x = 0;
    state.cursor_y = 0;
    changed();
}

void putpixel(int x, int y, int colour) {
    if (discarded) return;
    plot(x, y, as_index(colour));
    changed();
}

int getpixel(int x, int y) {
    if (!on_screen(x, y)) return 0;
    return pixels[static_cast<std::size_t>(y * screen_width + x)];
}

void moveto(int x, int y) {
    state.cursor_x = x;
    state.cursor_y = y;
}

void lineto(int x, int y) {
    if (discarded) return moveto(x, y);
    draw_line(state.cursor_x, state.cursor_y, x, y, as_index(state.colour));
    moveto(x, y);
    changed();
}

void line(int x1, int y1, int x2, int y2) {
    if (discarded) return;
    draw_line(x1, y1, x2, y2, as_index(state.colour));
    changed();
}

void rectangle(int left, int top, int right, int bottom) {
    if (discarded) return;
    const std::uint8_t colour = as_index(state.colour);
    draw_line(left, top, right, top, colour);
    draw_line(right, top, right, bottom, colour);
    draw_line(right, bottom, left, bottom, colour);
    draw_line(left, bottom, left, top, colour);
    changed();
}

void bar(int left, int top, int right, int bottom) {
    if (discarded) return;
    const std::int64_t l = smaller(left, right), r = larger(left, right);
    const std::int64_t t = larger(smaller(top, bottom), 0);
    const std::int64_t b = smaller(larger(top, bottom), screen_height - 1);
    for (std::int64_t y = t; y <= b; ++y) fill_span(l, r, y);
    changed();
}

void fillellipse(int x, int y, int x_radius, int y_radius) {
    if (discarded) return;
    const std::int64_t rx = std::llabs(x_radius), ry = std::llabs(y_radius);
    const std::int64_t cx = x, cy = y;
    const std::int64_t first = larger(-ry, -cy);
    const std::int64_t last = smaller(ry, screen_height - 1 - cy);
    const std::uint8_t outline = as_index(state.colour);
    for (std::int64_t dy = first; dy <= last; ++dy) {
        const std::int64_t w = ellipse_half_width(dy, rx, ry);
        // A pixel is on the outline when one of its four neighbours lies outside the ellipse.
        const std::int64_t inner = smaller(smaller(w - 1, ellipse_half_width(dy - 1, rx, ry)),
                                           ellipse_half_width(dy + 1, rx, ry));
        if (inner >= 0 && state.fill_pattern == solid_fill &&
            as_index(state.fill_colour) == outline) {
            colour_span(cx - w, cx + w, cy + dy, outline); // inside and outline in one colour
        } else if (inner >= 0) {
            fill_span(cx - inner, cx + inner, cy + dy);
            colour_span(cx - w, cx - inner - 1, cy + dy, outline);
            colour_span(cx + inner + 1, cx + w, cy + dy, outline);
        } else {
            colour_span(cx - w, cx + w, cy + dy, outline);
        }
    }
    changed();
}

void outtextxy(int x, int y, const char* text) {
    if (!text || discarded) return;
    if (stroked(state.font))
        draw_strokes(x, y, text);
    else
        draw_bitmap_text(x, y, text);
    changed();
}

int textwidth(const char* text) {
    if (!text) return 0;
    const std::int64_t length = static_cast<std::int64_t>(std::strlen(text));
    if (!stroked(state.font)) return static_cast<int>(length * 8 * state.text_size);
    const stroke_font font = current_strokes();
    std::int64_t units = 0;
    for (const char* p = text; *p; ++p)
        units += advance_units(font, static_cast<unsigned char>(*p));
    return static_cast<int>(round_to_pixel(units * font.metrics.x_scale));
}

int textheight(const char*) {
    if (!stroked(state.font)) return 8 * state.text_size;
    const stroke_metrics m = gothic_metrics(state.text_size);
    return static_cast<int>(round_to_pixel(m.baseline + gothic_descent_units * m.y_scale)) + 1;
}

unsigned imagesize(int left, int top, int right, int bottom) {
    image_rect rect;
    if (!image_bounds(left, top, right, bottom, &rect)) return 0;
    return static_cast<unsigned>(image_header + rect.width * rect.height);
}

void getimage(int left, int top, int right, int bottom, void* buffer) {
    image_rect rect;
    if (!buffer || discarded || !image_bounds(left, top, right, bottom, &rect)) return;
    auto* out = static_cast<std::uint8_t*>(buffer);
    out[0] = static_cast<std::uint8_t>(rect.width & 0xFF);
    out[1] = static_cast<std::uint8_t>(rect.width >> 8);
    out[2] = static_cast<std::uint8_t>(rect.height & 0xFF);
    out[3] = static_cast<std::uint8_t>(rect.height >> 8);
    std::uint8_t* p = out + image_header;
    // The columns of the rectangle that lie on the screen; the rest reads as 0.
    const std::int64_t first = smaller(larger(-rect.left, 0), rect.width);
    const std::int64_t last = smaller(larger(screen_width - rect.left, first), rect.width);
    for (std::int64_t j = 0; j < rect.height; ++j, p += rect.width) {
        const std::int64_t y = rect.top + j;
        if (y < 0 || y >= screen_height || first == last) {
            std::memset(p, 0, static_cast<std::size_t>(rect.width));
            continue;
        }
        std::memset(p, 0, static_cast<std::size_t>(first));
        std::memcpy(p + first,
                    &pixels[static_cast<std::size_t>(y * screen_width + rect.left + first)],
                    static_cast<std::size_t>(last - first));
        std::memset(p + last, 0, static_cast<std::size_t>(rect.width - last));
    }
}

void put_indices(int x, int y, const std::uint8_t* indices, int count, std::uint8_t highest) {
    if (discarded || y < 0 || y >= screen_height) return;
    const std::int64_t first = larger(0, -std::int64_t{x});
    const std::int64_t end = smaller(count, std::int64_t{screen_width} - x);
    if (first >= end) return;
    std::uint8_t* const out = &pixels[static_cast<std::size_t>(y * screen_width + x + first)];
    const std::uint8_t* const in = indices + first;
    for (std::int64_t c = 0; c < end - first; ++c) out[c] = in[c] > highest ? highest : in[c];
    changed();
}

// Only the copy mode (0) is offered; other modes draw nothing.
void putimage(int left, int top, const void* buffer, int op) {
    if (!buffer || op != 0 || discarded) return;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::int64_t width = in[0] | (in[1] << 8);
    const std::int64_t height = in[2] | (in[3] << 8);
    const std::uint8_t* p = in + image_header;
    const std::int64_t x0 = left;
    // The columns of the image that fall on the screen.
    const std::int64_t first = larger(0, -x0);
    const std::int64_t last = smaller(width, screen_width - x0);
    for (std::int64_t j = 0; j < height && first < last; ++j) {
        const std::int64_t y = static_cast<std::int64_t>(top) + j;
        if (y < 0 || y >= screen_height) continue;
        std::memcpy(&pixels[static_cast<std::size_t>(y * screen_width + x0 + first)],
                    p + j * width + first, static_cast<std::size_t>(last - first));
    }
    changed();
}

void outportb(unsigned port, std::uint8_t value) {
    if (port == 0x3C8) {
        dac_write_index = value;
        dac_component = 0;
    } else if (port == 0x3C9) {
        dac[static_cast<std::size_t>(dac_write_index * 3 + dac_component)] = value & 63;
        if (++dac_component == 3) {
            dac_component = 0;
            dac_write_index = (dac_write_index + 1) & 0xFF;
        }
        ++generation; // the pixels stay as they are
    }
}

void write_dac(const std::uint8_t* components) {
    for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = components[i] & 63;
    dac_write_index = 0;
    dac_component = 0;
    generation += static_cast<std::uint32_t>(dac.size()); // as one change a component
}

const std::uint8_t* screen_pixels() {
    return pixels.data();
}
const std::uint8_t* dac_entries() {
    return dac.data();
}
const std::uint32_t* screen_generation() {
    return &generation;
}

void discard_drawing(bool discard) {
    discarded = discard;
}

bool drawing_discarded() {
    return discarded;
}

void test_seam::reset_graphics() {
    pixels.fill(0);
    dac.fill(0);
    dac_write_index = 0;
    dac_component = 0;
    const bool open = state.display_open;
    state = drawing_state{};
    state.display_open = open;
    display_message = "";
    changed();
}
