// The picture generator's drawing tools: ramps in the colour table, dithering along them, and
// masks of text and shapes drawn on a scratch screen.
#include "picture_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Rounds first and clamps after, so a component that mix pushed past an end is held there: 300 is
// stored as 255 and -5 as 0.
std::uint8_t clamp_component(double c) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(c)), 0, 255));
}

// The 8 x 8 ordered-dither matrix, built by the usual recursive doubling.
constexpr std::array<std::array<int, 8>, 8> bayer8() {
    std::array<std::array<int, 8>, 8> m{};
    m[0][0] = 0;
    // Each pass turns the size x size corner into one twice as wide. The first gives the rows 0 2
    // and 3 1, the second starts its top row 0 8 2 10, and the third leaves 0..63, each once.
    for (int size = 1; size < 8; size *= 2)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Read before the corner cell is overwritten, since all four copies derive from
                // the old value.
                const int v = 4 * m[y][x];
                m[y][x] = v;
                m[y][x + size] = v + 2;
                m[y + size][x] = v + 3;
                m[y + size][x + size] = v + 1;
            }
    return m;
}
constexpr auto bayer = bayer8();

} // namespace

// t is not limited here, so a value outside 0..1 runs past a or b.
colour mix(colour a, colour b, double t) {
    return {static_cast<int>(std::lround(a.red + (b.red - a.red) * t)),
            static_cast<int>(std::lround(a.green + (b.green - a.green) * t)),
            static_cast<int>(std::lround(a.blue + (b.blue - a.blue) * t))};
}

void take_index(index_pool& pool, picture_palette& palette, int index, colour value) {
    // An index outside the picture's range ends the program just as a repeated one does.
    if (index < 0 || index >= picture_colours || pool.taken[static_cast<std::size_t>(index)]) {
        std::fprintf(stderr, "make_pictures: palette index %d given twice\n", index);
        std::exit(1);
    }
    pool.taken[static_cast<std::size_t>(index)] = true;
    palette[3 * static_cast<std::size_t>(index)] = clamp_component(value.red);
    palette[3 * static_cast<std::size_t>(index) + 1] = clamp_component(value.green);
    palette[3 * static_cast<std::size_t>(index) + 2] = clamp_component(value.blue);
}

// Needs at least two stops in ascending order. The free indices are taken from the lowest up and
// may have gaps between them, so callers go through r.index rather than adding to a first index.
ramp take_ramp(index_pool& pool, picture_palette& palette, int count,
               std::initializer_list<colour_stop> stops) {
    ramp r;
    std::vector<colour_stop> s(stops);
    int next = 0;
    for (int k = 0; k < count; ++k) {
        while (next < picture_colours && pool.taken[static_cast<std::size_t>(next)]) ++next;
        if (next >= picture_colours) {
            std::fprintf(stderr, "make_pictures: out of palette indices\n");
            std::exit(1);
        }
        const double t = count > 1 ? static_cast<double>(k) / (count - 1) : 0.0;
        // Finds the pair of stops around t, halting at the last pair so that i + 1 stays valid.
        // With stops at 0, 0.5 and 1, t = 0.75 gives i = 1 and local = 0.5.
        std::size_t i = 0;
        while (i + 2 < s.size() && t > s[i + 1].at) ++i;
        const double span = s[i + 1].at - s[i].at;
        // Two stops at the same place would divide by zero; the left one's colour is used instead.
        const double local = span > 0 ? std::clamp((t - s[i].at) / span, 0.0, 1.0) : 0.0;
        take_index(pool, palette, next, mix(s[i].value, s[i + 1].value, local));
        r.index[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(next);
    }
    r.count = count;
    return r;
}

// The half step keeps thresholds between 1/128 and 127/128, so a position exactly on an entry is
// never bumped to the next.
double dither_threshold(int x, int y) {
    return (bayer[static_cast<std::size_t>(y & 7)][static_cast<std::size_t>(x & 7)] + 0.5) / 64.0;
}

std::uint8_t ramp_at(const ramp& r, double t, int x, int y) {
    const double position = std::clamp(t, 0.0, 1.0) * (r.count - 1);
    int k = static_cast<int>(position);
    if (position - k > dither_threshold(x, y)) ++k;
    return r.index[static_cast<std::size_t>(std::min(k, r.count - 1))];
}

mask_ptr text_mask(int font, int size, int x, int y, const char* text) {
    return capture([&] {
        settextstyle(font, 0, size);
        setcolor(1);
        outtextxy(x, y, text);
    });
}

// Draws nothing and does not clear the screen, but leaves the font and size set.
int text_width(int font, int size, const char* text) {
    settextstyle(font, 0, size);
    return textwidth(text);
}

// Stamps the pen into a separate mask, so added pixels are not grown again. Radius 1 gives a plus
// of 5 pixels, radius 1.5 a 3 x 3 block.
mask_ptr grown(const mask& m, double radius) {
    auto out = std::make_unique<mask>();
    const int reach = static_cast<int>(std::ceil(radius));
    std::vector<std::pair<int, int>> pen;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx * dx + dy * dy <= radius * radius + 0.01) pen.emplace_back(dx, dy);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (m.at(x, y))
                for (auto [dx, dy] : pen) out->set(x + dx, y + dy);
    return out;
}

// Pixels moved off the screen are lost; shifting back does not restore them.
mask_ptr shifted(const mask& m, int dx, int dy) {
    auto out = std::make_unique<mask>();
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (m.at(x, y)) out->set(x + dx, y + dy);
    return out;
}

mask_ptr without(const mask& m, const mask& cut) {
    auto out = std::make_unique<mask>(m);
    for (std::size_t i = 0; i < out->on.size(); ++i)
        if (cut.on[i]) out->on[i] = 0;
    return out;
}

mask_ptr joined(const mask& a, const mask& b) {
    auto out = std::make_unique<mask>(a);
    for (std::size_t i = 0; i < out->on.size(); ++i) out->on[i] |= b.on[i];
    return out;
}

// Looks back from each target pixel to its source, so enlarging leaves no holes: with factor 2 and
// cx = 100, x = 103 and 104 both read 102. The factor must not be zero.
mask_ptr scaled(const mask& m, double factor, int cx, int cy) {
    auto out = std::make_unique<mask>();
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const int sx = static_cast<int>(std::floor((x - cx) / factor + cx + 0.5));
            const int sy = static_cast<int>(std::floor((y - cy) / factor + cy + 0.5));
            if (m.at(sx, sy)) out->set(x, y);
        }
    return out;
}

bounds bounds_of(const mask& m) {
    // Starts inside out, so the first pixel found sets all four sides and an empty mask keeps left
    // > right.
    bounds b{screen_width, screen_height, -1, -1};
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (m.at(x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}
