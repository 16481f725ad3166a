#include "picture_art.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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
[[maybe_unused]] std::vector<std::string> wrapped(int font, int size, const char* text, int width) {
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

void draw_title(picture_palette& palette) {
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
    const ramp sun = take_ramp(
        pool, palette, 24, {{0.0, {255, 244, 176}}, {0.5, {255, 190, 96}}, {1.0, {236, 96, 56}}});
    const ramp cream =
        take_ramp(pool, palette, 12, {{0.0, {150, 110, 80}}, {1.0, {255, 244, 210}}});

    auto title = letter_up(*spaced_text(gothic_font, 14, 66, "TUMBO", -6), 2.8, 1.6, 5, 6);
    auto subtitle = letter_up(*centred_text(gothic_font, 5, 214, "Hanojske veze"), 1.1, 1.0, 2, 3);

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
        return ramp_at(
            sun, clamp01(static_cast<double>(y - (sun_y - sun_radius)) / (2 * sun_radius)), x, y);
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

double wall_t(int x, int y) {
    const double side = (x - centre_x) / 330.0;
    const double up = clamp01(static_cast<double>(hall_horizon - y) / hall_horizon);
    const double light = 0.75 - 0.55 * up - 0.35 * side * side;
    return clamp01(light + (fractal_noise(x, y, 5) - 0.5) * 0.12);
}

double floor_t(int x, int y) {
    const floor_point p = on_floor(x, y);
    // Lit from the front: brighter near the player, fading into the dark far away.
    double light = 0.9 - 0.55 * std::min(p.depth / 14.0, 1.0) - 0.05 * p.across * p.across / 9.0;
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

void draw_backdrop(picture_palette& palette) {
    index_pool pool;
    take_index(pool, palette, 0, {6, 8, 22});
    // The discs' wall shades: one ramp from the shine at the front through gold and bronze to
    // dark brown; shade 6 is also the peg base, 7 the groove, 12 the face, 0 the cursor mark.
    ramp shades;
    shades.count = 17;
    for (int s = 0; s < 17; ++s) {
        const colour c = s < 2    ? mix({255, 250, 215}, {246, 208, 100}, s / 2.0)
                         : s < 6  ? mix({246, 208, 100}, {188, 118, 36}, (s - 2) / 4.0)
                         : s < 12 ? mix({188, 118, 36}, {88, 42, 16}, (s - 6) / 6.0)
                                  : mix({88, 42, 16}, {38, 16, 8}, (s - 12) / 4.0);
        take_index(pool, palette, disc_shade_indices[static_cast<std::size_t>(s)], c);
        shades.index[static_cast<std::size_t>(16 - s)] =
            static_cast<std::uint8_t>(disc_shade_indices[static_cast<std::size_t>(s)]);
    }
    const ramp wall = take_ramp(pool, palette, 90,
                                {{0.0, {6, 8, 22}}, {0.5, {22, 30, 58}}, {1.0, {52, 66, 104}}});
    const ramp stone = take_ramp(pool, palette, 70,
                                 {{0.0, {10, 10, 20}}, {0.5, {40, 38, 58}}, {1.0, {92, 86, 108}}});
    const ramp crystal = take_ramp(
        pool, palette, 14, {{0.0, {40, 70, 110}}, {0.6, {150, 200, 240}}, {1.0, {250, 255, 255}}});
    const ramp moulding =
        take_ramp(pool, palette, 16, {{0.0, {14, 16, 32}}, {1.0, {96, 102, 138}}});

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
    paint(*title.rim, [&](int, int) { return static_cast<std::uint8_t>(disc_shade_indices[16]); });
    paint(*title.face, [&](int x, int y) {
        double t = gold_band(down_in(title.box, y));
        if (!title.face->at(x - 1, y - 1)) t = 1.0;
        return ramp_at(shades, t, x, y);
    });
}

} // namespace

const std::array<picture_recipe, 6> picture_recipes = {{
    {"pozadie.tmb", draw_backdrop},
    {"screen0.tmb", draw_title},
    {"screen1.tmb", draw_title},
    {"screen2.tmb", draw_title},
    {"screen3.tmb", draw_title},
    {"napoved.tmb", draw_title},
}};
