// The browser host's picture. The frame as last presented is kept (indices, DAC and colours), so
// that a present finds the changed rectangle by comparing rows, eight indices at a time (a game's
// clock: a few dozen pixels), or, after a new DAC, by looking at every pixel's colour (a fade).
// Only that rectangle is converted, scaled and handed to the page, which puts it on its canvas.
//
// The screen has whole device pixels, 4:3. Between whole multiples of 640 x 480 each source
// pixel covers its share of the screen and a screen pixel on the edge between two takes from
// both by how much of it each covers, so that every column and row keeps one width with at
// most a one-pixel blend at its edges, as the desktop window fills its sharp sizes; at a whole
// multiple that is every pixel repeated. A screen smaller than the frame takes each pixel's
// nearest source.
#include "host/web/web_present.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <emscripten.h>
#include <vector>

#include "host/frame_convert.h"

extern "C" {
// The screen's pixels (width x height, the canvas's bytes: red, green, blue, alpha) have changed
// in the rectangle at (left, top), w by h; the page reads them in place.
void tumbo_page_present(const std::uint32_t* pixels, int width, int height, int left, int top,
                        int w, int h);
// Where the frame as last presented stands (640 x 480 in the canvas's bytes), for the page's
// shots of it.
void tumbo_page_frame(const std::uint32_t* rgba);
}

namespace {

// A set of palette indices, one bit each (index i: bit i % 64 of word i / 64).
using index_set = std::array<std::uint64_t, 4>;

bool meet(const index_set& a, const index_set& b) {
    return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

// The frame last presented: its indices, its colours (in the canvas's bytes) and those of every
// index, and for each row the indices it holds, so that a new DAC looks only at the rows that
// hold a colour it changed.
struct shown_frame {
    std::array<std::uint8_t, frame_pixel_count> pixels{};
    std::array<std::uint32_t, frame_pixel_count> rgba{};
    std::array<std::uint32_t, 256> colours{};
    std::array<index_set, host_screen_height> row_indices{};
    std::uint32_t generation = 0;
    bool valid = false;
};

index_set indices_of(const std::uint8_t* row) {
    index_set set{};
    for (int x = 0; x < host_screen_width; ++x)
        set[row[x] >> 6] |= std::uint64_t{1} << (row[x] & 63);
    return set;
}

void convert_row(shown_frame& shown, const std::uint8_t* pixels, int y, int x0, int x1) {
    const int row = y * host_screen_width;
    for (int i = row + x0; i <= row + x1; ++i) {
        shown.pixels[i] = pixels[i];
        shown.rgba[i] = shown.colours[pixels[i]];
    }
}

// One screen column (or row): `weight` / 256 of source `source`, the rest of `source + 1`.
struct sharp_tap {
    std::uint16_t source = 0;
    std::uint16_t weight = 256;
};

// The screen: its taps, for each source column and row the first screen column and row that
// take from it (or from one after it), and its pixels.
struct screen_layout {
    int width = 0;
    int height = 0;
    std::vector<sharp_tap> column_tap, row_tap;
    std::vector<int> first_column, first_row; // 641 and 481 entries, the last one the size
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> upper, lower; // source rows scaled across, for one screen row
};

struct present_state {
    host_frame frame{};
    bool open = false;
    shown_frame shown;
    screen_layout screen;
};

present_state& state() {
    static present_state s;
    return s;
}

// The canvas's bytes of every palette index: 0xAABBGGRR words are red, green, blue, alpha in
// memory order. The DAC's colours are worked out by the shared conversion, from a row that
// holds every index once.
std::array<std::uint32_t, 256> canvas_colours(const std::uint8_t* dac) {
    static const auto every_index = [] {
        std::array<std::uint8_t, host_screen_width> row{};
        for (int i = 0; i < host_screen_width; ++i) row[i] = static_cast<std::uint8_t>(i);
        return row;
    }();
    std::array<std::uint32_t, host_screen_width> row{};
    rows_to_xrgb8888(every_index.data(), dac, 0, 0, row.data()); // the first row alone
    std::array<std::uint32_t, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = row[i];
        colours[i] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    return colours;
}

// A rectangle of the frame, inclusive; empty while right < left.
struct frame_rect {
    int left = host_screen_width, top = host_screen_height, right = -1, bottom = -1;
    void add(int x0, int x1, int y) {
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool empty() const { return right < left; }
};

constexpr frame_rect whole_frame{0, 0, host_screen_width - 1, host_screen_height - 1};

// The first and last columns where two rows differ, compared eight indices at a time; false
// when they are the same.
bool differing_columns(const std::uint8_t* a, const std::uint8_t* b, int* first, int* last) {
    constexpr int step = 8;
    static_assert(host_screen_width % step == 0);
    auto word = [](const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    int x0 = 0;
    while (x0 < host_screen_width && word(a + x0) == word(b + x0)) x0 += step;
    if (x0 == host_screen_width) return false;
    int x1 = host_screen_width - step;
    while (word(a + x1) == word(b + x1)) x1 -= step;
    while (a[x0] == b[x0]) ++x0;
    x1 += step - 1;
    while (a[x1] == b[x1]) --x1;
    *first = x0;
    *last = x1;
    return true;
}

// With the colours as shown: the rows whose indices changed, and the rectangle around the
// changes converted.
frame_rect take_changed_pixels(shown_frame& shown, const std::uint8_t* pixels) {
    frame_rect rect;
    for (int y = 0; y < host_screen_height; ++y) {
        const int row = y * host_screen_width;
        int x0 = 0, x1 = 0;
        if (differing_columns(pixels + row, shown.pixels.data() + row, &x0, &x1))
            rect.add(x0, x1, y);
    }
    for (int y = rect.top; y <= rect.bottom; ++y) {
        convert_row(shown, pixels, y, rect.left, rect.right);
        shown.row_indices[static_cast<std::size_t>(y)] = indices_of(pixels + y * host_screen_width);
    }
    return rect;
}

// New colours (a fade's step): the rows that hold one of them, whole, with whatever indices
// changed too (late in a fade, when the dark colours have stopped changing, a part).
frame_rect take_changed_colours(shown_frame& shown, const std::uint8_t* pixels,
                                const index_set& changed) {
    frame_rect rect;
    for (int y = 0; y < host_screen_height; ++y) {
        const std::uint8_t* row = pixels + y * host_screen_width;
        int x0 = 0, x1 = 0;
        const bool moved =
            differing_columns(row, shown.pixels.data() + y * host_screen_width, &x0, &x1);
        if (moved) shown.row_indices[static_cast<std::size_t>(y)] = indices_of(row);
        if (!moved && !meet(shown.row_indices[static_cast<std::size_t>(y)], changed)) continue;
        convert_row(shown, pixels, y, 0, host_screen_width - 1);
        rect.add(0, host_screen_width - 1, y);
    }
    return rect;
}

// The taps that scale `source` pixels to `target`: sharp when target >= source (in 1/256 of a
// screen pixel, source pixel s ends where the rounded 256 * (s + 1) * target / source does),
// nearest neighbour when smaller.
std::vector<sharp_tap> taps_for(int source, int target) {
    std::vector<sharp_tap> taps(static_cast<std::size_t>(target));
    const auto edge = [&](long long s) { return (256 * s * target + source / 2) / source; };
    for (int x = 0; x < target; ++x) {
        const long long s = static_cast<long long>(x) * source / target;
        sharp_tap& tap = taps[static_cast<std::size_t>(x)];
        if (target < source) {
            tap.source = static_cast<std::uint16_t>(s);
            continue;
        }
        const long long left = std::min<long long>(edge(s + 1) - 256LL * x, 256);
        tap.source = static_cast<std::uint16_t>(left <= 0 ? s + 1 : s);
        tap.weight = static_cast<std::uint16_t>(left <= 0 ? 256 : left);
    }
    return taps;
}

// For each source pixel s (and one past the last), the first screen pixel whose tap takes from
// s or a later one.
std::vector<int> first_takers(const std::vector<sharp_tap>& taps, int source) {
    std::vector<int> first(static_cast<std::size_t>(source) + 1);
    std::size_t x = 0;
    for (int s = 0; s <= source; ++s) {
        while (x < taps.size() && taps[x].source < s) ++x;
        first[static_cast<std::size_t>(s)] = static_cast<int>(x);
    }
    return first;
}

// `w` / 256 of a and the rest of b, each of the four bytes on its own.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb =
        (((a & 0x00FF00FFu) * w + (b & 0x00FF00FFu) * v + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t ga =
        (((a >> 8) & 0x00FF00FFu) * w + ((b >> 8) & 0x00FF00FFu) * v + 0x00800080u) & 0xFF00FF00u;
    return rb | ga;
}

// Source row `y` scaled across screen columns [x0, x1) into `out` (indexed from x0).
void scale_across(const screen_layout& screen, const std::uint32_t* rgba, int y, int x0, int x1,
                  std::uint32_t* out) {
    const std::uint32_t* row = rgba + y * host_screen_width;
    for (int x = x0; x < x1; ++x) {
        const sharp_tap tap = screen.column_tap[static_cast<std::size_t>(x)];
        out[x - x0] = tap.weight == 256 ? row[tap.source]
                                        : blend(row[tap.source], row[tap.source + 1], tap.weight);
    }
}

// The screen's pixels that take from the frame's rectangle, worked out again; false when the
// screen has no size yet. *x, *y, *w, *h: the screen's rectangle.
bool scale_rect(screen_layout& screen, const std::uint32_t* rgba, const frame_rect& rect, int* x,
                int* y, int* w, int* h) {
    if (screen.width == 0 || rect.empty()) return false;
    // A screen pixel that takes from the source pixel before the rectangle blends it with the
    // rectangle's first.
    const int x0 = screen.first_column[static_cast<std::size_t>(std::max(0, rect.left - 1))];
    const int x1 = screen.first_column[static_cast<std::size_t>(rect.right + 1)];
    const int y0 = screen.first_row[static_cast<std::size_t>(std::max(0, rect.top - 1))];
    const int y1 = screen.first_row[static_cast<std::size_t>(rect.bottom + 1)];
    if (x1 <= x0 || y1 <= y0) return false;
    int upper_row = -1, lower_row = -1;
    for (int sy = y0; sy < y1; ++sy) {
        const sharp_tap tap = screen.row_tap[static_cast<std::size_t>(sy)];
        if (upper_row != tap.source) {
            if (lower_row == tap.source) {
                std::swap(screen.upper, screen.lower);
                std::swap(upper_row, lower_row);
            } else {
                scale_across(screen, rgba, tap.source, x0, x1, screen.upper.data());
                upper_row = tap.source;
            }
        }
        std::uint32_t* out =
            screen.pixels.data() + static_cast<std::size_t>(sy) * screen.width + x0;
        if (tap.weight == 256) {
            std::memcpy(out, screen.upper.data(), static_cast<std::size_t>(x1 - x0) * 4);
            continue;
        }
        if (lower_row != tap.source + 1) {
            scale_across(screen, rgba, tap.source + 1, x0, x1, screen.lower.data());
            lower_row = tap.source + 1;
        }
        for (int i = 0; i < x1 - x0; ++i)
            out[i] = blend(screen.upper[i], screen.lower[i], tap.weight);
    }
    *x = x0;
    *y = y0;
    *w = x1 - x0;
    *h = y1 - y0;
    return true;
}

void send(const frame_rect& rect) {
    present_state& s = state();
    int x = 0, y = 0, w = 0, h = 0;
    if (!scale_rect(s.screen, s.shown.rgba.data(), rect, &x, &y, &w, &h)) return;
    tumbo_page_present(s.screen.pixels.data(), s.screen.width, s.screen.height, x, y, w, h);
}

} // namespace

void present_open(const host_frame& frame) {
    present_state& s = state();
    s.frame = frame;
    s.open = true;
    s.shown.valid = false;
    tumbo_page_frame(s.shown.rgba.data());
}

void present_close() {
    state().open = false;
}

void present_if_changed() {
    present_state& s = state();
    if (!s.open || s.frame.generation == nullptr) return;
    shown_frame& shown = s.shown;
    if (shown.valid && *s.frame.generation == shown.generation) return;
    shown.generation = *s.frame.generation;
    const auto colours = canvas_colours(s.frame.dac);
    index_set changed{};
    for (int i = 0; i < 256; ++i)
        if (colours[i] != shown.colours[i]) changed[i >> 6] |= std::uint64_t{1} << (i & 63);
    shown.colours = colours;
    frame_rect rect;
    if (!shown.valid) {
        for (int y = 0; y < host_screen_height; ++y) {
            convert_row(shown, s.frame.pixels, y, 0, host_screen_width - 1);
            shown.row_indices[static_cast<std::size_t>(y)] =
                indices_of(s.frame.pixels + y * host_screen_width);
        }
        rect = whole_frame;
        shown.valid = true;
    } else if (changed != index_set{}) {
        rect = take_changed_colours(shown, s.frame.pixels, changed);
    } else {
        rect = take_changed_pixels(shown, s.frame.pixels);
    }
    send(rect);
}

extern "C" EMSCRIPTEN_KEEPALIVE void tumbo_web_screen_size(int width, int height) {
    present_state& s = state();
    screen_layout& screen = s.screen;
    if (width <= 0 || height <= 0) return;
    screen.width = width;
    screen.height = height;
    screen.column_tap = taps_for(host_screen_width, width);
    screen.row_tap = taps_for(host_screen_height, height);
    screen.first_column = first_takers(screen.column_tap, host_screen_width);
    screen.first_row = first_takers(screen.row_tap, host_screen_height);
    screen.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
    screen.upper.assign(static_cast<std::size_t>(width), 0);
    screen.lower.assign(static_cast<std::size_t>(width), 0);
    if (s.open && s.shown.valid) send(whole_frame);
}
