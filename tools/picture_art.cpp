// The game's six pictures, painted with the graphics library: the hall behind the menu, the
// game and the table, then the intro's makers, title, legend, rules and help screen.
#include "picture_art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/disc.h"

namespace {

constexpr int bitmap_font = 0;
constexpr int gothic_font = 4;
constexpr int centre_x = screen_width / 2;

// ---- Noise for texture: hashed lattice values, smoothly interpolated ----

double hash01(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

double smooth_noise(double x, double y, int seed) {
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = hash01(ix, iy, seed) * (1 - sx) + hash01(ix + 1, iy, seed) * sx;
    const double bottom = hash01(ix, iy + 1, seed) * (1 - sx) + hash01(ix + 1, iy + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

// Three octaves, result about 0..1.
double fractal_noise(double x, double y, int seed) {
    return 0.55 * smooth_noise(x / 64, y / 64, seed) +
           0.3 * smooth_noise(x / 23, y / 23, seed + 1) +
           0.15 * smooth_noise(x / 7, y / 7, seed + 2);
}

const char* in(language spoken, const dos::words& text) {
    return spoken == language::english ? text.english : text.slovak;
}

double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

// ---- Text ----

int centred_left(int font, int size, const char* text) {
    return centre_x - text_width(font, size, text) / 2;
}

mask_ptr centred_text(int font, int size, int y, const char* text) {
    return text_mask(font, size, centred_left(font, size, text), y, text);
}

// Text placed one character at a time, `tracking` pixels added after each, centred.
mask_ptr spaced_text(int font, int size, int y, const char* text, int tracking) {
    const int count = static_cast<int>(std::strlen(text));
    int width = -tracking;
    for (int k = 0; k < count; ++k) {
        const char one[2] = {text[k], 0};
        width += text_width(font, size, one) + tracking;
    }
    return capture([&] {
        settextstyle(font, 0, size);
        setcolor(1);
        int x = centre_x - width / 2;
        for (int k = 0; k < count; ++k) {
            const char one[2] = {text[k], 0};
            outtextxy(x, y, one);
            x += textwidth(one) + tracking;
        }
    });
}

// Lines of at most `width` pixels, broken between words.
std::vector<std::string> wrapped(int font, int size, const char* text, int width) {
    std::vector<std::string> lines;
    std::string line;
    const char* p = text;
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        if (end == p) break;
        const std::string word(p, end);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && text_width(font, size, candidate.c_str()) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        p = end;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Lettering with body: the library's strokes grown to a round pen, filled along a vertical
// ramp, with a dark rim, a light upper-left edge and a drop shadow into the background.
struct lettering {
    mask_ptr face;
    mask_ptr rim;
    mask_ptr shadow;
    bounds box;
};

lettering letter_up(const mask& strokes, double pen, double rim_width, int shadow_dx,
                    int shadow_dy) {
    lettering l;
    l.face = grown(strokes, pen);
    auto outer = grown(*l.face, rim_width);
    l.rim = without(*outer, *l.face);
    l.shadow = without(*shifted(*outer, shadow_dx, shadow_dy), *outer);
    l.box = bounds_of(*outer);
    return l;
}

// Position 0..1 of row y inside the box.
double down_in(const bounds& b, int y) {
    return b.bottom > b.top ? clamp01(static_cast<double>(y - b.top) / (b.bottom - b.top)) : 0.0;
}

// A metallic face: dark at the top and bottom, a bright horizon a little above the middle,
// and the edges that face the upper left catch the light.
template <typename Shade>
void paint_lettering(const lettering& l, const ramp& metal, std::uint8_t rim,
                     Shade background_shadow) {
    paint(*l.shadow, background_shadow);
    paint(*l.rim, [&](int, int) { return rim; });
    paint(*l.face, [&](int x, int y) {
        double t = down_in(l.box, y);
        const bool lit = !l.face->at(x - 1, y - 1) || !l.face->at(x - 2, y - 2);
        const bool dark = !l.face->at(x + 1, y + 1);
        if (lit)
            t = 0.98;
        else if (dark)
            t = std::min(t, 0.25);
        return ramp_at(metal, t, x, y);
    });
}

// A gold ramp for lettering: position 0 deep, 1 brightest.
ramp take_gold(index_pool& pool, picture_palette& palette, int count) {
    return take_ramp(pool, palette, count,
                     {{0.0, {92, 40, 8}},
                      {0.35, {186, 108, 24}},
                      {0.6, {236, 178, 64}},
                      {0.85, {252, 226, 132}},
                      {1.0, {255, 252, 222}}});
}

// Position along the gold ramp for a row of lettering: bright at the top, darker to a sharp
// horizon below the middle, then rising again to the bottom edge.
double gold_band(double down) {
    if (down < 0.55) return 0.95 - 0.55 * (down / 0.55);
    return 0.3 + 0.55 * ((down - 0.55) / 0.45);
}

template <typename Shade>
void paint_gold_lettering(const lettering& l, const ramp& gold, std::uint8_t rim,
                          Shade background_shadow) {
    paint(*l.shadow, background_shadow);
    paint(*l.rim, [&](int, int) { return rim; });
    paint(*l.face, [&](int x, int y) {
        double t = gold_band(down_in(l.box, y));
        if (!l.face->at(x - 1, y - 1))
            t = 1.0;
        else if (!l.face->at(x + 1, y + 1))
            t *= 0.45;
        return ramp_at(gold, t, x, y);
    });
}

// ---- Stars ----

void scatter_stars(const ramp& star, int count, int top, int bottom, int seed) {
    for (int k = 0; k < count; ++k) {
        const int x = static_cast<int>(hash01(k, 1, seed) * screen_width);
        const int y = top + static_cast<int>(hash01(k, 2, seed) * (bottom - top));
        const double bright = hash01(k, 3, seed);
        putpixel(x, y, ramp_at(star, bright, x, y));
        if (bright > 0.85) { // the brightest stars get a small cross
            const std::uint8_t halo = ramp_at(star, bright * 0.5, x, y);
            putpixel(x - 1, y, halo);
            putpixel(x + 1, y, halo);
            putpixel(x, y - 1, halo);
            putpixel(x, y + 1, halo);
        }
    }
}

// ---- screen1: the title ----

constexpr int dusk_horizon = 430;
constexpr int sun_x = centre_x, sun_y = 372, sun_radius = 74;

double dusk_t(int x, int y) {
    // Dark at the top, glowing toward the horizon, brightest around the setting sun.
    const double v = std::pow(clamp01(static_cast<double>(y) / dusk_horizon), 1.35);
    const double dx = (x - sun_x) / 300.0, dy = (y - sun_y) / 220.0;
    const double glow = std::exp(-(dx * dx + dy * dy) * 2.2);
    return clamp01(0.82 * v + 0.28 * glow * v);
}

void draw_title(picture_palette& palette, language spoken) {
    index_pool pool;
    take_index(pool, palette, 0, {0, 0, 0});
    const std::uint8_t rim = 1;
    take_index(pool, palette, rim, {34, 12, 4});
    const ramp sky = take_ramp(pool, palette, 96,
                               {{0.0, {6, 8, 36}},
                                {0.35, {30, 22, 84}},
                                {0.6, {92, 40, 112}},
                                {0.8, {196, 80, 92}},
                                {1.0, {255, 176, 96}}});
    const ramp sky_shadow = take_ramp(pool, palette, 32,
                                      {{0.0, {3, 4, 18}},
                                       {0.35, {15, 11, 42}},
                                       {0.6, {46, 20, 56}},
                                       {0.8, {98, 40, 46}},
                                       {1.0, {128, 88, 48}}});
    const ramp gold = take_gold(pool, palette, 48);
    const ramp star = take_ramp(pool, palette, 8, {{0.0, {70, 70, 120}}, {1.0, {255, 255, 240}}});
    const ramp silhouette = take_ramp(pool, palette, 8, {{0.0, {10, 4, 22}}, {1.0, {4, 2, 10}}});
    const ramp sun = take_ramp(pool, palette, 24,
                               {{0.0, {255, 240, 160}},
                                {0.3, {255, 196, 100}},
                                {0.6, {246, 128, 64}},
                                {1.0, {210, 60, 52}}});
    const ramp cream =
        take_ramp(pool, palette, 12, {{0.0, {150, 110, 80}}, {1.0, {255, 244, 210}}});

    // The library's largest text, enlarged once more for the title.
    auto title_strokes = spaced_text(gothic_font, 10, 84, "TUMBO", -4);
    auto title = letter_up(*scaled(*title_strokes, 1.4, centre_x, 112), 2.8, 1.6, 5, 6);
    auto subtitle = letter_up(
        *centred_text(gothic_font, 5, 214, in(spoken, {"Hanojske veze", "The Towers of Hanoi"})),
        1.1, 1.0, 2, 3);

    auto disc = capture([] {
        setfillstyle(1, 1);
        setcolor(1);
        fillellipse(sun_x, sun_y, sun_radius, sun_radius);
    });
    // The temple on the horizon: a stepped base and three needle-like spires.
    auto temple = capture([] {
        setfillstyle(1, 1);
        setcolor(1);
        bar(0, dusk_horizon, 639, 479);
        bar(130, 404, 510, dusk_horizon);
        bar(180, 380, 460, 404);
        bar(236, 358, 404, 380);
        for (int k = 0; k < 3; ++k) {
            const int x = 220 + 100 * k;
            const int top = k == 1 ? 236 : 292;
            for (int y = top; y < 382; ++y) {
                const int half = 1 + (y - top) * 11 / (382 - top);
                line(x - half, y, x + half, y);
            }
            fillellipse(x, 372 - (k == 1 ? 14 : 0), 16, 9);
        }
        fillellipse(320, 358, 46, 16);
    });
    auto sky_at = [&](int x, int y) { return ramp_at(sky, dusk_t(x, y), x, y); };
    auto sky_shadow_at = [&](int x, int y) { return ramp_at(sky_shadow, dusk_t(x, y), x, y); };
    paint_screen(sky_at);
    scatter_stars(star, 260, 0, 260, 11);
    paint(*disc, [&](int x, int y) {
        return ramp_at(sun, clamp01(static_cast<double>(y - (sun_y - sun_radius)) / 90.0), x, y);
    });

    paint(*temple,
          [&](int x, int y) { return ramp_at(silhouette, clamp01((y - 236) / 244.0), x, y); });

    paint_gold_lettering(title, gold, rim, sky_shadow_at);
    paint(*subtitle.shadow, sky_shadow_at);
    paint(*subtitle.rim, [&](int, int) { return rim; });
    paint(*subtitle.face,
          [&](int x, int y) { return ramp_at(cream, 1.0 - 0.6 * down_in(subtitle.box, y), x, y); });
}

// ---- pozadie: the backdrop of the menu, the score table and the game ----

constexpr int hall_horizon = 292;     // where the floor meets the wall
constexpr double floor_height = 1.87; // the eye above the floor, in tiles
constexpr double floor_focal = 300.0;

struct floor_point {
    double depth;  // tiles away from the eye
    double across; // tiles left or right of the middle
};

floor_point on_floor(int x, int y) {
    const double below = y - hall_horizon + 0.5;
    const double depth = floor_height * floor_focal / below;
    return {depth, (x - centre_x + 0.5) * depth / floor_focal};
}

// The wall is an arcade of pointed blind arches, each the meeting of two circles.
constexpr int arch_spring = 160, arch_half_span = 44, arch_spacing = 128;

bool in_arch(int x, int y) {
    if (y >= hall_horizon - 14) return false;
    const int k = static_cast<int>(std::floor((x + 0.5 * arch_spacing - 64) / arch_spacing));
    const int cx = 64 + k * arch_spacing;
    const int dx = x - cx;
    if (std::abs(dx) > arch_half_span) return false;
    if (y >= arch_spring) return true;
    const double r = 2.0 * arch_half_span, dy = y - arch_spring;
    return (dx + arch_half_span) * (dx + arch_half_span) + dy * dy <= r * r &&
           (dx - arch_half_span) * (dx - arch_half_span) + dy * dy <= r * r;
}

// Darker in the recess, its left and upper edges catching the light.
double arch_shade(int x, int y) {
    if (!in_arch(x, y)) return in_arch(x - 3, y - 3) ? -0.1 : 0.0;
    if (!in_arch(x - 3, y) || !in_arch(x, y - 3)) return 0.06;
    if (!in_arch(x + 3, y)) return -0.2;
    return -0.13;
}

double wall_t(int x, int y) {
    const double side = (x - centre_x) / 330.0;
    const double up = clamp01(static_cast<double>(hall_horizon - y) / hall_horizon);
    const double light = 0.75 - 0.55 * up - 0.35 * side * side + arch_shade(x, y);
    return clamp01(light + (fractal_noise(x, y, 5) - 0.5) * 0.12);
}

double floor_t(int x, int y) {
    const floor_point p = on_floor(x, y);
    // Lit from the front: brighter near the player, fading into the dark far away.
    const double side = (x - centre_x) / 320.0;
    double light = 0.9 - 0.5 * std::min(p.depth / 14.0, 1.0) - 0.22 * side * side;
    const double tile_x = std::floor(p.across), tile_z = std::floor(p.depth);
    light += (hash01(static_cast<int>(tile_x), static_cast<int>(tile_z), 9) - 0.5) * 0.1;
    light += (fractal_noise(x, y * 3, 17) - 0.5) * 0.08;
    // The joints between the flagstones, fading out with distance.
    const double px_per_tile = floor_focal / p.depth;
    const double fx = std::abs(p.across - std::round(p.across)) * px_per_tile;
    const double dz = floor_height * floor_focal / std::pow(y - hall_horizon + 0.5, 2);
    const double fz = std::abs(p.depth - std::round(p.depth)) / dz;
    const bool joint = fx < 0.8 || fz < 0.6;
    if (joint) light *= 0.35 + 0.65 * std::min(p.depth / 25.0, 1.0);
    return clamp01(light);
}

// A diamond needle standing at the peg point, from its socket up to a point.
struct needle {
    int x;
    int foot; // row of its socket, the centre of the peg's base
    int top;
};
constexpr std::array<needle, 3> needles = {{{130, 380, 190}, {510, 380, 190}, {320, 450, 262}}};
constexpr int needle_half_width = 3;
constexpr int needle_point_length = 26;

// The light across a needle's facets, for a column offset -3..3.
double facet_light(int dx) {
    constexpr std::array<double, 7> light = {0.25, 0.55, 0.95, 1.0, 0.7, 0.45, 0.2};
    return light[static_cast<std::size_t>(dx + needle_half_width)];
}

void draw_backdrop(picture_palette& palette, language) {
    index_pool pool;
    take_index(pool, palette, 0, {6, 8, 22});
    // The discs' wall shades: one ramp from the shine at the front through gold and bronze to
    // dark brown; shade 6 is also the peg base, 7 the groove, 12 the face, 0 the cursor mark.
    ramp shades;
    constexpr int wall_shades = static_cast<int>(wall_shade_count);
    shades.count = wall_shades;
    for (int s = 0; s < wall_shades; ++s) {
        const colour c = s < 2    ? mix({255, 250, 215}, {246, 208, 100}, s / 2.0)
                         : s < 6  ? mix({246, 208, 100}, {188, 118, 36}, (s - 2) / 4.0)
                         : s < 12 ? mix({188, 118, 36}, {88, 42, 16}, (s - 6) / 6.0)
                                  : mix({88, 42, 16}, {38, 16, 8}, (s - 12) / 4.0);
        take_index(pool, palette, disc_shades[static_cast<std::size_t>(s)], c);
        shades.index[static_cast<std::size_t>(wall_shades - 1 - s)] =
            static_cast<std::uint8_t>(disc_shades[static_cast<std::size_t>(s)]);
    }
    // Moonlight: the hall's blue runs high while its red and green stay low, so that it reads
    // as night (blue adds little brightness) and its lit half stays in sight when a pause dims
    // every component by 128.
    const ramp wall = take_ramp(pool, palette, 90,
                                {{0.0, {4, 6, 40}}, {0.5, {12, 18, 140}}, {1.0, {36, 50, 228}}});
    const ramp stone = take_ramp(pool, palette, 70,
                                 {{0.0, {8, 8, 32}}, {0.5, {24, 24, 124}}, {1.0, {72, 70, 224}}});
    const ramp crystal = take_ramp(
        pool, palette, 14, {{0.0, {40, 70, 110}}, {0.6, {150, 200, 240}}, {1.0, {250, 255, 255}}});
    const ramp moulding =
        take_ramp(pool, palette, 16, {{0.0, {14, 16, 44}}, {1.0, {92, 100, 200}}});

    auto title = letter_up(*spaced_text(gothic_font, 7, 14, "Tumbo", -2), 1.3, 1.0, 3, 3);

    paint_screen([&](int x, int y) {
        if (y < hall_horizon - 14) return ramp_at(wall, wall_t(x, y), x, y);
        if (y < hall_horizon) {
            // The moulding along the foot of the wall, lit on its upper edge.
            const int row = y - (hall_horizon - 14);
            const double side = (x - centre_x) / 330.0;
            const double edge = row < 2 ? 1.0 : row > 11 ? 0.15 : 0.55 - row * 0.02;
            return ramp_at(moulding, edge * (1.0 - 0.4 * side * side), x, y);
        }
        return ramp_at(stone, floor_t(x, y), x, y);
    });

    for (const needle& n : needles) {
        // Its socket, hidden under the peg's base during a game.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -16; dx <= 16; ++dx)
                if (dx * dx * 16 + dy * dy * 256 <= 16 * 256 * 1.0)
                    putpixel(n.x + dx, n.foot + dy,
                             ramp_at(stone, 0.12 + 0.1 * (dy + 4) / 8.0, n.x + dx, n.foot + dy));
        for (int y = n.top; y <= n.foot; ++y) {
            const int from_top = y - n.top;
            const int half = from_top >= needle_point_length
                                 ? needle_half_width
                                 : from_top * needle_half_width / needle_point_length;
            for (int dx = -half; dx <= half; ++dx) {
                const int facet = half > 0 ? dx * needle_half_width / half : 0;
                const double sparkle = 0.1 * std::sin(y * 0.21 + n.x);
                putpixel(n.x + dx, y, ramp_at(crystal, facet_light(facet) + sparkle, n.x + dx, y));
            }
        }
        // A glint at the point.
        for (int d = 1; d <= 5; ++d) {
            const std::uint8_t g = ramp_at(crystal, 1.0 - d * 0.12, n.x, n.top);
            putpixel(n.x - d, n.top + 2, g);
            putpixel(n.x + d, n.top + 2, g);
            if (d <= 3) putpixel(n.x, n.top + 2 - d, g);
        }
    }

    paint(*title.shadow, [&](int x, int y) { return ramp_at(wall, wall_t(x, y) * 0.4, x, y); });
    paint(*title.rim,
          [&](int, int) { return static_cast<std::uint8_t>(disc_shades[wall_shade_count - 1]); });
    paint(*title.face, [&](int x, int y) {
        double t = gold_band(down_in(title.box, y));
        if (!title.face->at(x - 1, y - 1)) t = 1.0;
        return ramp_at(shades, t, x, y);
    });
}

// ---- The parchment pages: the legend, the rules and the keys ----

constexpr int page_left = 32, page_top = 30, page_right = 608, page_bottom = 450;
constexpr int text_left = 86, text_right = 556;

// Words that would run into the frame or the picture under them stop the build: each
// language's words have to fit the page as they are.
void must_fit(const mask& words, const bounds& room, const char* what) {
    const bounds b = bounds_of(words);
    if (b.left > b.right) return;
    if (b.left >= room.left && b.right <= room.right && b.top >= room.top &&
        b.bottom <= room.bottom)
        return;
    std::fprintf(stderr, "picture_art: the words of %s do not fit their page\n", what);
    std::exit(1);
}
// Body text in a plain roman face that reads at a glance; headings stay in gothic.
constexpr int body_font = roman_font;
constexpr int body_size = 3;
constexpr int body_line = 27;

struct page_colours {
    std::uint8_t ink;
    ramp sky, sky_shadow, paper, red, gold;
};

page_colours take_page_colours(index_pool& pool, picture_palette& palette) {
    page_colours c;
    take_index(pool, palette, 0, {0, 0, 0});
    c.ink = 1;
    take_index(pool, palette, c.ink, {46, 24, 12});
    c.sky =
        take_ramp(pool, palette, 56, {{0.0, {4, 6, 26}}, {0.6, {24, 20, 70}}, {1.0, {70, 34, 92}}});
    c.sky_shadow = take_ramp(pool, palette, 20, {{0.0, {2, 3, 12}}, {1.0, {30, 14, 40}}});
    c.paper = take_ramp(pool, palette, 100,
                        {{0.0, {92, 56, 26}},
                         {0.3, {170, 128, 74}},
                         {0.7, {226, 204, 152}},
                         {1.0, {248, 238, 204}}});
    c.red = take_ramp(
        pool, palette, 28,
        {{0.0, {70, 8, 6}}, {0.5, {168, 30, 22}}, {0.85, {226, 86, 56}}, {1.0, {250, 170, 120}}});
    c.gold = take_gold(pool, palette, 36);
    return c;
}

double night_t(int x, int y) {
    const double dx = (x - centre_x) / 420.0, dy = (y - 520) / 520.0;
    return clamp01(1.0 - std::sqrt(dx * dx + dy * dy));
}

// How far inside the ragged edge of the sheet a pixel lies (negative: outside).
double into_page(int x, int y) {
    const double d = std::min({x - page_left, page_right - x, y - page_top, page_bottom - y});
    return d + (smooth_noise(x / 9.0, y / 9.0, 31) - 0.5) * 7 + (hash01(x, y, 32) - 0.5) * 1.5;
}

double paper_t(int x, int y) {
    const double d = into_page(x, y);
    double t = 0.88 + (fractal_noise(x, y, 41) - 0.5) * 0.22;
    t += (smooth_noise(x / 2.0, y / 40.0, 43) - 0.5) * 0.06; // fibres along the sheet
    if (d < 28) t -= std::pow((28 - d) / 28.0, 2.0) * 0.65;  // the burnt, darkened rim
    const double dx = (x - centre_x) / 300.0, dy = (y - 240) / 230.0;
    return clamp01(t - 0.08 * (dx * dx + dy * dy));
}

// Ink with a soft darkening of the paper around the strokes, as if it had soaked in.
void paint_ink(const mask& strokes, const page_colours& c) {
    paint(*without(*grown(strokes, 1.0), strokes),
          [&](int x, int y) { return ramp_at(c.paper, paper_t(x, y) * 0.62, x, y); });
    paint(strokes, [&](int, int) { return c.ink; });
}

// A heading in red lettering with a dark rim and a shadow on the paper.
void paint_red_lettering(const lettering& l, const page_colours& c) {
    paint(*l.shadow, [&](int x, int y) { return ramp_at(c.paper, paper_t(x, y) * 0.7, x, y); });
    paint(*l.rim, [&](int, int) { return c.ink; });
    paint(*l.face, [&](int x, int y) {
        double t = 0.85 - 0.5 * down_in(l.box, y);
        if (!l.face->at(x - 1, y - 1)) t = 1.0;
        return ramp_at(c.red, t, x, y);
    });
}

// The sheet on the night sky: its shadow, the paper, a double frame line and a rule with a
// diamond under the heading.
mask_ptr page_frame_mask() {
    return capture([] {
        setcolor(1);
        rectangle(page_left + 18, page_top + 16, page_right - 18, page_bottom - 16);
        rectangle(page_left + 22, page_top + 20, page_right - 22, page_bottom - 20);
    });
}

mask_ptr heading_rule_mask(int y) {
    return capture([y] {
        setcolor(1);
        line(centre_x - 150, y, centre_x - 12, y);
        line(centre_x + 12, y, centre_x + 150, y);
        for (int d = 0; d <= 6; ++d) line(centre_x - 6 + d, y - d, centre_x + 6 - d, y + d);
        for (int d = 0; d <= 6; ++d) line(centre_x - 6 + d, y + d, centre_x + 6 - d, y - d);
    });
}

void paint_page(const page_colours& c) {
    paint_screen([&](int x, int y) {
        if (into_page(x, y) >= 0) return ramp_at(c.paper, paper_t(x, y), x, y);
        if (into_page(x - 7, y - 9) >= 0) return ramp_at(c.sky_shadow, night_t(x, y), x, y);
        return ramp_at(c.sky, night_t(x, y), x, y);
    });
}

void paint_frame(const mask& frame, const page_colours& c) {
    paint(frame,
          [&](int x, int y) { return ramp_at(c.red, 0.35 + 0.1 * dither_threshold(x, y), x, y); });
}

void paint_gold_rule(const mask& rule, const page_colours& c) {
    paint(*grown(rule, 1.0), [&](int, int) { return c.ink; });
    paint(rule, [&](int x, int y) { return ramp_at(c.gold, 0.8, x, y); });
}

// Body text flowed into lines; the first `indented` lines start `indent` pixels further right.
mask_ptr flowed_text(const char* text, int y, int indented, int indent) {
    std::vector<std::string> lines;
    std::string rest = text;
    for (int line = 0; !rest.empty(); ++line) {
        const int width = text_right - text_left - (line < indented ? indent : 0);
        const auto first = wrapped(body_font, body_size, rest.c_str(), width);
        if (first.empty()) break;
        lines.push_back(first.front());
        rest = rest.substr(std::min(rest.size(), first.front().size() + 1));
    }
    return capture([&] {
        settextstyle(body_font, 0, body_size);
        setcolor(1);
        for (std::size_t k = 0; k < lines.size(); ++k)
            outtextxy(text_left + (static_cast<int>(k) < indented ? indent : 0),
                      y + static_cast<int>(k) * body_line, lines[k].c_str());
    });
}

// A small picture of the puzzle at the foot of a page: three needles, and on each the discs
// of the given sizes from the bottom up (0 ends a stack).
struct tower_picture {
    std::array<std::array<int, 6>, 3> stacks;
};

// One gold disc: a cylinder seen from above, its top face an ellipse, its wall shaded across.
void paint_gold_disc(const ramp& gold, std::uint8_t ink, int cx, int cy, int rx, int ry,
                     int height) {
    auto inside_top = [&](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    auto inside_wall = [&](double x, double y) {
        if (std::abs(x - cx) > rx) return false;
        if (y >= cy && y <= cy + height) return true;
        const double dx = (x - cx) / rx, dy = (y - cy - height) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    auto inside = [&](int x, int y) { return inside_top(x, y) || inside_wall(x, y); };
    for (int y = cy - ry - 1; y <= cy + height + ry + 1; ++y)
        for (int x = cx - rx - 1; x <= cx + rx + 1; ++x) {
            if (inside_top(x, y)) {
                const bool edge = !inside_top(x, y - 1) || !inside_top(x, y + 1) ||
                                  !inside_top(x - 1, y) || !inside_top(x + 1, y);
                const double across = (x - cx) / static_cast<double>(rx);
                putpixel(x, y,
                         edge ? ramp_at(gold, 0.35, x, y)
                              : ramp_at(gold, 0.8 - 0.15 * across, x, y));
            } else if (inside_wall(x, y)) {
                const double across = (x - cx) / static_cast<double>(rx); // -1..1
                const double light = 1.0 - std::abs(across + 0.35) * 0.85;
                putpixel(x, y, ramp_at(gold, clamp01(light), x, y));
            } else if (inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) ||
                       inside(x, y + 1)) {
                putpixel(x, y, ink);
            }
        }
}

constexpr int tower_top = 358; // the needles' tops

void paint_tower(const page_colours& c, const tower_picture& tower) {
    constexpr int base_y = 414, needle_top = tower_top, disc_step = 8;
    constexpr std::array<int, 3> needle_x = {centre_x - 150, centre_x, centre_x + 150};
    for (int k = 0; k < 3; ++k) {
        const int x = needle_x[static_cast<std::size_t>(k)];
        for (int y = needle_top; y <= base_y; ++y)
            for (int dx = -2; dx <= 2; ++dx) {
                const bool rim = std::abs(dx) == 2 || y == needle_top;
                putpixel(x + dx, y,
                         rim ? c.ink : ramp_at(c.gold, 0.95 - 0.25 * std::abs(dx), x + dx, y));
            }
        int y = base_y - disc_step;
        for (int size : tower.stacks[static_cast<std::size_t>(k)]) {
            if (size == 0) break;
            paint_gold_disc(c.gold, c.ink, x, y, 14 + 9 * size, 3 + size / 2, 5);
            y -= disc_step;
        }
    }
    // The board they stand on.
    for (int y = base_y + 2; y <= base_y + 7; ++y)
        for (int x = centre_x - 230; x <= centre_x + 230; ++x) {
            const bool rim =
                y == base_y + 2 || y == base_y + 7 || x == centre_x - 230 || x == centre_x + 230;
            putpixel(x, y, rim ? c.ink : ramp_at(c.gold, 0.55 - 0.04 * (y - base_y), x, y));
        }
}

struct page_text {
    dos::words heading;
    dos::words body;
    tower_picture tower;
};

// A page of prose under a heading, its first letter a large red initial.
void draw_prose_page(picture_palette& palette, const page_text& page, language spoken) {
    const char* body_text = in(spoken, page.body);
    index_pool pool;
    const page_colours c = take_page_colours(pool, palette);
    auto heading = letter_up(*centred_text(gothic_font, 6, page_top + 34, in(spoken, page.heading)),
                             1.2, 1.0, 2, 2);
    auto rule = heading_rule_mask(page_top + 104);
    auto frame = page_frame_mask();
    const char initial_text[2] = {body_text[0], 0};
    auto initial = letter_up(
        *text_mask(gothic_font, 8, text_left - 4, page_top + 110, initial_text), 1.5, 1.0, 2, 2);
    // The initial is a word of its own ("V chrame") or the start of one ("Vsetky").
    const bool initial_is_word = body_text[1] == ' ';
    const int indent = initial.box.right - text_left + (initial_is_word ? 12 : -2);
    auto body = flowed_text(body_text + 1, page_top + 130, 2, indent);
    must_fit(*body, {text_left, page_top + 120, text_right, tower_top - 6},
             in(spoken, page.heading));

    paint_page(c);
    paint_frame(*frame, c);
    paint_gold_rule(*rule, c);
    paint_red_lettering(heading, c);
    paint_red_lettering(initial, c);
    paint_ink(*body, c);
    paint_tower(c, page.tower);
}

constexpr page_text legend = {
    {"Legenda", "The Legend"},
    {"V chrame v Benarese stoja tri diamantove ihly. Pri stvoreni sveta navliekol Brahma na "
     "jednu z nich 64 zlatych kotucov, od najvacsieho po najmensi. Knazi ich odvtedy dnom i "
     "nocou prekladaju podla pravidiel. Ked presunu posledny kotuc, svet zanikne.",
     "In the temple at Benares stand three diamond needles. When the world was made, Brahma "
     "threaded 64 golden discs onto one of them, from the largest to the smallest. Ever since, "
     "the priests have been moving them day and night, as the rules demand. When they move "
     "the last disc, the world will end."},
    {{{{6, 5, 4, 3, 2}, {0}, {0}}}}};

constexpr page_text rules = {
    {"Pravidla hry", "The Rules"},
    {"Vsetky kotuce stoja na lavom koliku. Presun celu vezu na stredny alebo pravy kolik. "
     "Naraz mozes zdvihnut iba vrchny kotuc a vacsi kotuc nikdy nepolozis na mensi. Cas sa "
     "meria na desatiny sekundy a desat najlepsich casov kazdej obtiaznosti sa zapise do "
     "tabulky.",
     "All the discs stand on the left peg. Move the whole tower to the middle or the right "
     "peg. You may lift only the top disc, and never put a larger disc on a smaller one. The "
     "clock counts tenths of a second, and the ten best times of each difficulty go into the "
     "table."},
    {{{{6, 5, 4}, {2}, {3, 1}}}}};

void draw_legend(picture_palette& palette, language spoken) {
    draw_prose_page(palette, legend, spoken);
}
void draw_rules(picture_palette& palette, language spoken) {
    draw_prose_page(palette, rules, spoken);
}

// ---- napoved: the keys ----

constexpr int keycap_height = 24;
constexpr int key_column = 70;
constexpr int meaning_column = 280;
constexpr int meaning_after_dash = 18;
constexpr int key_gap = 6;

// A key: its label (an arrow drawn when the label is "<" or ">") and its cap width.
struct key_label {
    const char* label;
    const char* then; // a word after the cap ("alebo"), or null
};

struct key_row {
    std::array<key_label, 2> keys;
    const char* meaning;
};

int keycap_width(const char* label) {
    if (std::strlen(label) == 1 || label[0] == '<' || label[0] == '>') return 30;
    return text_width(bitmap_font, 1, label) + 12;
}

// A raised key cap with its label, drawn straight onto the page.
void draw_keycap(const page_colours& c, int x, int y, const char* label) {
    const int w = keycap_width(label);
    for (int dy = 0; dy < keycap_height; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            const bool corner = (dx == 0 || dx == w - 1) && (dy == 0 || dy == keycap_height - 1);
            if (corner) continue;
            const bool rim = dx == 0 || dx == w - 1 || dy == 0 || dy == keycap_height - 1;
            double t = 0.93 - 0.12 * dy / keycap_height;
            if (dy <= 2 || dx <= 2) t = 1.0;
            if (dy >= keycap_height - 5 || dx >= w - 4) t = 0.5;
            putpixel(x + dx, y + dy, rim ? c.ink : ramp_at(c.paper, t, x + dx, y + dy));
        }
    setcolor(c.ink);
    const int mid_y = y + (keycap_height - 4) / 2;
    if (label[0] == '<' || label[0] == '>') {
        const int dir = label[0] == '<' ? -1 : 1;
        const int cx = x + w / 2;
        for (int k = -1; k <= 0; ++k) line(cx - 8, mid_y + k, cx + 8, mid_y + k);
        for (int d = 0; d < 6; ++d) {
            line(cx + dir * (8 - d), mid_y - d - 1, cx + dir * (8 - d), mid_y + d);
        }
        return;
    }
    if (std::islower(static_cast<unsigned char>(label[0]))) {
        // The bitmap font's small letters pass for capitals alone on a cap: a lower-case key
        // is lettered in the roman face, its round bowl high on the cap and its tail below.
        settextstyle(body_font, 0, body_size);
        outtextxy(x + (w - textwidth(label)) / 2, y - 9, label);
        return;
    }
    settextstyle(bitmap_font, 0, 1);
    outtextxy(x + (w - textwidth(label)) / 2, mid_y - 3, label);
}

// Where the words of a row go: the little words between two caps, then the meaning, either in
// the meaning column or right after the caps.
struct row_layout {
    std::array<int, 2> cap_x;
    std::array<int, 2> then_x;
    int meaning_x;
};

row_layout lay_out(const key_row& row, int left, bool own_column) {
    row_layout l{{-1, -1}, {-1, -1}, 0};
    int x = left;
    for (std::size_t k = 0; k < row.keys.size(); ++k) {
        const key_label& key = row.keys[k];
        if (!key.label) break;
        l.cap_x[k] = x;
        x += keycap_width(key.label) + key_gap;
        if (key.then) {
            l.then_x[k] = x;
            x += text_width(body_font, body_size, key.then) + key_gap;
        }
    }
    l.meaning_x = own_column ? meaning_column : x;
    return l;
}

struct placed_row {
    key_row row;
    int x, y;
    bool own_column;
};

void draw_keys(picture_palette& palette, language spoken) {
    index_pool pool;
    const page_colours c = take_page_colours(pool, palette);
    constexpr int game_top = page_top + 150, row_step = 32, menu_top = game_top + 4 * row_step + 40;
    constexpr int second_column = 328;
    const std::array<placed_row, 8> slovak_rows = {{
        {{{{{"<", "a"}, {">", nullptr}}}, "posun kurzora"}, key_column, game_top, true},
        {{{{{"Enter", "alebo"}, {"Medzernik", nullptr}}}, "zdvihni alebo poloz kotuc"},
         key_column,
         game_top + row_step,
         true},
        {{{{{"p", nullptr}, {nullptr, nullptr}}}, "pauza"},
         key_column,
         game_top + 2 * row_step,
         true},
        {{{{{"Esc", nullptr}, {nullptr, nullptr}}}, "vzdaj hru"},
         key_column,
         game_top + 3 * row_step,
         true},
        {{{{{"S", nullptr}, {nullptr, nullptr}}}, "- start hry"}, key_column, menu_top, false},
        {{{{{"T", nullptr}, {nullptr, nullptr}}}, "- tabulka vykonov"},
         second_column,
         menu_top,
         false},
        {{{{{"Z", nullptr}, {nullptr, nullptr}}}, "- zmena obtiaznosti"},
         key_column,
         menu_top + row_step,
         false},
        {{{{{"K", "alebo"}, {"Esc", nullptr}}}, "- koniec"},
         second_column,
         menu_top + row_step,
         false},
    }};
    const std::array<placed_row, 8> english_rows = {{
        {{{{{"<", "and"}, {">", nullptr}}}, "move the cursor"}, key_column, game_top, true},
        {{{{{"Enter", "or"}, {"Space", nullptr}}}, "lift or put down a disc"},
         key_column,
         game_top + row_step,
         true},
        {{{{{"p", nullptr}, {nullptr, nullptr}}}, "pause"},
         key_column,
         game_top + 2 * row_step,
         true},
        {{{{{"Esc", nullptr}, {nullptr, nullptr}}}, "give up"},
         key_column,
         game_top + 3 * row_step,
         true},
        {{{{{"S", nullptr}, {nullptr, nullptr}}}, "- start game"}, key_column, menu_top, false},
        {{{{{"T", nullptr}, {nullptr, nullptr}}}, "- top times"}, second_column, menu_top, false},
        {{{{{"C", nullptr}, {nullptr, nullptr}}}, "- change difficulty"},
         key_column,
         menu_top + row_step,
         false},
        {{{{{"Q", "or"}, {"Esc", nullptr}}}, "- quit"}, second_column, menu_top + row_step, false},
    }};
    const std::array<placed_row, 8>& rows =
        spoken == language::english ? english_rows : slovak_rows;
    std::array<row_layout, 8> layouts;
    for (std::size_t k = 0; k < rows.size(); ++k)
        layouts[k] = lay_out(rows[k].row, rows[k].x, rows[k].own_column);

    auto heading = letter_up(
        *centred_text(gothic_font, 6, page_top + 34, in(spoken, {"Ovladanie", "Controls"})), 1.2,
        1.0, 2, 2);
    auto rule = heading_rule_mask(page_top + 104);
    auto frame = page_frame_mask();
    auto sections = letter_up(*capture([&] {
        settextstyle(gothic_font, 0, 4);
        setcolor(1);
        outtextxy(text_left - 8, game_top - 44, in(spoken, {"V hre", "In the game"}));
        outtextxy(text_left - 8, menu_top - 44, in(spoken, {"V menu", "In the menu"}));
    }),
                              0.6, 1.0, 1, 1);
    auto words = capture([&] {
        settextstyle(body_font, 0, body_size);
        setcolor(1);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int y = rows[k].y - 6;
            for (std::size_t j = 0; j < 2; ++j)
                if (layouts[k].then_x[j] >= 0)
                    outtextxy(layouts[k].then_x[j], y, rows[k].row.keys[j].then);
            if (rows[k].own_column) outtextxy(meaning_column, y, "-");
            outtextxy(layouts[k].meaning_x + (rows[k].own_column ? meaning_after_dash : 0), y,
                      rows[k].row.meaning);
        }
    });

    must_fit(*words, {key_column, page_top + 100, text_right, page_bottom - 30}, "the keys");

    paint_page(c);
    paint_frame(*frame, c);
    paint_gold_rule(*rule, c);
    paint_red_lettering(heading, c);
    paint_red_lettering(sections, c);
    paint_ink(*words, c);
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (std::size_t j = 0; j < 2; ++j)
            if (layouts[k].cap_x[j] >= 0)
                draw_keycap(c, layouts[k].cap_x[j], rows[k].y, rows[k].row.keys[j].label);
}

// ---- screen0: the makers' sign ----

constexpr int emblem_x = centre_x, emblem_y = 176;
constexpr double emblem_outer = 86, emblem_inner = 70;

double glow_t(int x, int y) {
    const double dx = (x - emblem_x) / 360.0, dy = (y - emblem_y) / 300.0;
    return clamp01(1.0 - std::sqrt(dx * dx + dy * dy));
}

void draw_makers(picture_palette& palette, language spoken) {
    index_pool pool;
    take_index(pool, palette, 0, {0, 0, 0});
    const std::uint8_t rim = 1;
    take_index(pool, palette, rim, {30, 12, 4});
    const ramp dark =
        take_ramp(pool, palette, 64, {{0.0, {0, 0, 0}}, {0.6, {8, 12, 36}}, {1.0, {28, 34, 78}}});
    const ramp dark_shadow = take_ramp(pool, palette, 24, {{0.0, {0, 0, 0}}, {1.0, {10, 12, 30}}});
    const ramp gold = take_gold(pool, palette, 64);
    const ramp silver = take_ramp(
        pool, palette, 24, {{0.0, {60, 64, 84}}, {0.6, {170, 180, 200}}, {1.0, {250, 252, 255}}});

    auto name = letter_up(*spaced_text(gothic_font, 7, 282, "Zlaty Kotuc", 0), 1.4, 1.2, 3, 4);
    auto software = spaced_text(bitmap_font, 1, 360, "S O F T W A R E", 0);
    auto presents = letter_up(
        *centred_text(gothic_font, 4, 396, in(spoken, {"uvadza", "presents"})), 0.7, 1.0, 2, 2);

    auto ground = [&](int x, int y) { return ramp_at(dark, glow_t(x, y), x, y); };
    auto ground_shadow = [&](int x, int y) { return ramp_at(dark_shadow, glow_t(x, y), x, y); };
    paint_screen(ground);

    // The ring: a bevelled band of gold lit from the upper left.
    for (int y = emblem_y - 92; y <= emblem_y + 92; ++y)
        for (int x = emblem_x - 92; x <= emblem_x + 92; ++x) {
            const double dx = x - emblem_x, dy = y - emblem_y;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double angle = std::atan2(dy, dx);
            const double facing = std::cos(angle + 2.356); // 1 toward the upper left
            if (r > emblem_outer + 1.5 || r < emblem_inner - 1.5) {
                if (r <= emblem_outer + 5 && r > emblem_outer + 1.5)
                    putpixel(x, y, ground_shadow(x, y));
                continue;
            }
            if (r > emblem_outer || r < emblem_inner) {
                putpixel(x, y, rim);
                continue;
            }
            const double across =
                (r - emblem_inner) / (emblem_outer - emblem_inner); // 0 inner, 1 outer
            double t;
            if (across < 0.2)
                t = 0.5 - 0.35 * facing; // the inner bevel faces away from the light
            else if (across > 0.8)
                t = 0.5 + 0.45 * facing;
            else
                t = 0.6 + 0.3 * facing;
            putpixel(x, y, ramp_at(gold, clamp01(t), x, y));
        }
    // Inside the ring: a silver needle with three gold discs on it.
    for (int y = emblem_y - 56; y <= emblem_y + 44; ++y)
        for (int dx = -3; dx <= 3; ++dx) {
            const bool edge = std::abs(dx) == 3 || y == emblem_y - 56;
            const double light = 1.0 - std::abs(dx + 1) * 0.22;
            putpixel(emblem_x + dx, y,
                     edge ? rim : ramp_at(silver, clamp01(light), emblem_x + dx, y));
        }
    paint_gold_disc(gold, rim, emblem_x, emblem_y + 30, 52, 9, 10);
    paint_gold_disc(gold, rim, emblem_x, emblem_y + 8, 40, 7, 9);
    paint_gold_disc(gold, rim, emblem_x, emblem_y - 12, 28, 5, 8);

    paint_gold_lettering(name, gold, rim, ground_shadow);
    paint(*software, [&](int x, int y) { return ramp_at(silver, 0.75, x, y); });
    paint(*presents.shadow, ground_shadow);
    paint(*presents.rim, [&](int, int) { return rim; });
    paint(*presents.face, [&](int x, int y) {
        return ramp_at(silver, 1.0 - 0.5 * down_in(presents.box, y), x, y);
    });
}

} // namespace

const std::array<picture_recipe, 6> picture_recipes = {{
    {"pozadie.tmb", draw_backdrop},
    {"screen0.tmb", draw_makers},
    {"screen1.tmb", draw_title},
    {"screen2.tmb", draw_legend},
    {"screen3.tmb", draw_rules},
    {"napoved.tmb", draw_keys},
}};
