// The window's scaled picture: the sharp layout's taps, what the writer puts on a surface, and
// the runs a new frame changes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "host/sdl/frame_changes.h"
#include "host/sdl/scaled_rows.h"

namespace {

// Each size pair: source pixels to surface pixels, on both axes of the sizes players meet
// (1900 x 700, 1000 x 800, 1366 x 768, 1920 x 1080) and just above one whole scale.
TEST(SharpTaps, EverySourcePixelCoversTheSameWidthWithOneBlendAtMost) {
    const std::array<std::array<int, 2>, 10> cases{{{640, 933},
                                                    {480, 700},
                                                    {640, 1000},
                                                    {480, 750},
                                                    {640, 1365},
                                                    {480, 768},
                                                    {640, 1440},
                                                    {480, 1080},
                                                    {640, 641},
                                                    {480, 959}}};
    for (const auto& [source, target] : cases) {
        SCOPED_TRACE(testing::Message() << source << " to " << target);
        const std::vector<sharp_tap> taps = sharp_taps(source, target);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(target));
        std::vector<int> coverage(static_cast<std::size_t>(source), 0);
        int previous = 0;
        for (const sharp_tap& tap : taps) {
            ASSERT_GE(tap.weight, 1);
            ASSERT_LE(tap.weight, 256);
            ASSERT_LT(tap.source + (tap.weight < 256 ? 1 : 0), source);
            ASSERT_TRUE(tap.source == previous || tap.source == previous + 1);
            previous = tap.source;
            coverage[tap.source] += tap.weight;
            if (tap.weight < 256) coverage[tap.source + 1u] += 256 - tap.weight;
        }
        // In 1/256 of a surface pixel, each within one of the exact target / source.
        const double exact = 256.0 * target / source;
        for (int s = 0; s < source; ++s) {
            EXPECT_NEAR(coverage[static_cast<std::size_t>(s)], exact, 1.0) << "source " << s;
        }
    }
}

TEST(PictureLayout, SharpFillsTheLargestFourByThreeAndAWholeScaleIsAsBefore) {
    const picture_layout in_between = layout_for(1900, 700, picture_scale::sharp);
    EXPECT_EQ(in_between.where.w, 933);
    EXPECT_EQ(in_between.where.h, 700);
    EXPECT_EQ(in_between.where.x, 483);
    EXPECT_EQ(in_between.column_tap.size(), 933u);
    EXPECT_EQ(layout_for(1900, 700, picture_scale::integer).where.w, 640);
    EXPECT_EQ(layout_for(1920, 1080, picture_scale::sharp).where.w, 1440);

    for (const auto& [w, h] : {std::array<int, 2>{1280, 960}, {1920, 1440}, {1400, 960}}) {
        const picture_layout sharp = layout_for(w, h, picture_scale::sharp);
        const picture_layout integer = layout_for(w, h, picture_scale::integer);
        EXPECT_EQ(std::memcmp(&sharp.where, &integer.where, sizeof(SDL_Rect)), 0) << w;
        EXPECT_EQ(sharp.scale, integer.scale);
        EXPECT_EQ(sharp.column_edge, integer.column_edge);
        EXPECT_EQ(sharp.row_edge, integer.row_edge);
        EXPECT_TRUE(sharp.row_tap.empty());
    }
}

struct surface_free {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_free>;

surface_ptr rgb_surface(int w, int h) {
    return surface_ptr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
}

Uint32 pixel_at(const SDL_Surface* s, int x, int y) {
    Uint32 value = 0;
    std::memcpy(&value, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
    return value;
}

// Index 0 black, 1 white (the DAC's six bits), 2 a grey.
surface_palette black_white_grey(const SDL_PixelFormat* format) {
    std::array<std::uint8_t, host_dac_bytes> dac{};
    for (int c = 0; c < 3; ++c) {
        dac[3 + static_cast<std::size_t>(c)] = 63;
        dac[6 + static_cast<std::size_t>(c)] = 20;
    }
    surface_palette palette{};
    map_dac(dac.data(), format, &palette);
    return palette;
}

// Every third source column white: on each surface row the white of each column sums to the
// same width, and none spreads beyond the surface pixels its width reaches into.
TEST(SharpWriter, EachColumnKeepsItsWidthOnEveryRow) {
    const int w = 1000, h = 750;
    const surface_ptr surface = rgb_surface(w, h);
    const surface_palette palette = black_white_grey(surface->format);
    std::vector<std::uint8_t> pixels(host_screen_width * host_screen_height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % host_screen_width) % 3 == 0;
    const picture_layout layout = layout_for(w, h, picture_scale::sharp);
    write_scaled_rows(surface.get(), layout, pixels.data(), palette, 0, host_screen_height - 1);
    const double exact = 255.0 * w / host_screen_width;
    for (int y = 0; y < h; y += 37) {
        for (int source = 0; source < host_screen_width; source += 3) {
            const int from = source * w / host_screen_width;
            const int to = ((source + 1) * w + host_screen_width - 1) / host_screen_width;
            int sum = 0;
            for (int x = std::max(0, from - 1); x <= std::min(w - 1, to); ++x) {
                const bool inside = x >= from && x < to;
                const int red = static_cast<int>(pixel_at(surface.get(), x, y) >> 16 & 0xff);
                if (!inside) {
                    ASSERT_EQ(red, 0) << "x " << x << " y " << y;
                }
                sum += red;
            }
            ASSERT_NEAR(sum, exact, 2.0) << "source column " << source << " row " << y;
        }
    }
}

// A band of rows written after the whole frame gives the surface the whole new frame would,
// its blended edge rows included, at the sizes the window meets.
TEST(SharpWriter, ABandOfRowsMatchesTheWholeFrame) {
    for (const auto& [w, h] : {std::array<int, 2>{1000, 750}, {1920, 1080}, {1900, 700}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const picture_layout layout = layout_for(w, h, picture_scale::sharp);
        const surface_ptr band = rgb_surface(w, h);
        const surface_ptr whole = rgb_surface(w, h);
        const surface_palette palette = black_white_grey(band->format);
        std::vector<std::uint8_t> before(host_screen_width * host_screen_height, 2);
        std::vector<std::uint8_t> after = before;
        for (int y = 13; y <= 27; ++y) {
            for (int x = 0; x < host_screen_width; ++x) {
                after[static_cast<std::size_t>(y * host_screen_width + x)] =
                    static_cast<std::uint8_t>((x / 3 + y) % 2);
            }
        }
        write_scaled_rows(band.get(), layout, before.data(), palette, 0, host_screen_height - 1);
        write_scaled_rows(band.get(), layout, after.data(), palette, 13, 27);
        write_scaled_rows(whole.get(), layout, after.data(), palette, 0, host_screen_height - 1);
        for (int y = 0; y < h; ++y) {
            const auto* a = static_cast<const Uint8*>(band->pixels) + y * band->pitch;
            const auto* b = static_cast<const Uint8*>(whole->pixels) + y * whole->pitch;
            ASSERT_EQ(std::memcmp(a, b, static_cast<std::size_t>(w) * 4), 0) << "row " << y;
        }
    }
}

// A frame taken after another: the runs found due are exactly those with a pixel that looks
// different (a new index of another colour, or a colour the DAC changed), and writing only them
// over the surface that shows the frame before leaves it as writing the new frame whole does.
// The steps: a fade's first step (every colour darker), a later one (only the bright colours
// still changing, the runs they were found in looked at again), the same colours once more (each
// run known by a colour that changed again), every colour again and then two of them, a colour
// that had stopped changing changing again, the clock's digits (new indices in a few runs), both
// at once, and nothing at all; at scale 2 (streamed, and at an odd offset where the stores cannot
// be), scale 1, scale 3, sharp, and smaller than the picture.
TEST(DueRuns, AreTheRunsThatLookDifferentAndWritingThemGivesTheNewFrame) {
    using frame = std::vector<std::uint8_t>;
    frame pixels(host_screen_width * host_screen_height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Mostly dark index 7, with stripes of bright 3 and single pixels of 200 here and there.
        const std::size_t x = i % host_screen_width;
        pixels[i] = x % 50 < 5 ? 3 : (i % 97 == 0 ? 200 : (x % 300 < 2 ? 0 : 7));
    }
    std::vector<std::uint8_t> dac(host_dac_bytes);
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c) dac[3 * i + c] = static_cast<std::uint8_t>(i % 64);
    dac[0] = dac[1] = dac[2] = 0;
    struct step {
        const char* what;
        std::vector<std::pair<int, int>> colours; // index and its new six-bit grey
        bool digits;                              // new indices where the clock is
    };
    const std::vector<step> steps{
        {"a fade's first step", {{3, 2}, {7, 6}, {200, 7}}, false},
        {"a later step", {{3, 1}, {200, 6}}, false},
        {"the same colours again", {{3, 0}, {200, 5}}, false},
        {"every colour at once", {{3, 2}, {7, 3}, {200, 3}}, false},
        {"two of them after all", {{3, 1}, {200, 2}}, false},
        {"a colour at rest changes again", {{7, 4}}, false},
        {"the clock's digits", {}, true},
        {"a step and the digits", {{200, 5}}, true},
        {"nothing", {}, false},
    };
    for (const auto& [w, h, mode] : {std::tuple{1280, 960, picture_scale::integer},
                                     {1282, 960, picture_scale::integer},
                                     {640, 480, picture_scale::integer},
                                     {1920, 1440, picture_scale::integer},
                                     {1000, 750, picture_scale::sharp},
                                     {500, 375, picture_scale::integer}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const picture_layout layout = layout_for(w, h, mode);
        const surface_ptr drawn = rgb_surface(w, h);
        const surface_ptr whole = rgb_surface(w, h);
        auto shown = std::make_unique<shown_frame>();
        frame_changes changes;
        frame now = pixels;
        std::vector<std::uint8_t> now_dac = dac;
        take_new_frame(*shown, now.data(), now_dac.data(), false, &changes);
        ASSERT_EQ(changes.first, 0);
        ASSERT_EQ(changes.last, host_screen_height - 1);
        surface_palette palette{};
        map_dac(now_dac.data(), drawn->format, &palette);
        write_scaled_rows(drawn.get(), layout, now.data(), palette, 0, host_screen_height - 1);
        for (const step& s : steps) {
            SCOPED_TRACE(s.what);
            const frame before = now;
            const surface_palette before_palette = palette;
            for (const auto& [index, grey] : s.colours)
                for (std::size_t c = 0; c < 3; ++c)
                    now_dac[3 * static_cast<std::size_t>(index) + c] =
                        static_cast<std::uint8_t>(grey);
            if (s.digits) {
                for (int y = 13; y <= 27; ++y)
                    for (int x = 300 + y % 3; x < 330; x += 2)
                        now[static_cast<std::size_t>(y * host_screen_width + x)] ^= 7 ^ 3;
            }
            take_new_frame(*shown, now.data(), now_dac.data(), !s.digits, &changes);
            map_dac(now_dac.data(), drawn->format, &palette);
            for (int y = 0; y < host_screen_height; ++y) {
                for (int r = 0; r < row_run_count; ++r) {
                    bool looks_different = false;
                    for (int i = 0; i < run_pixels; ++i) {
                        const std::size_t at =
                            static_cast<std::size_t>(y * host_screen_width + r * run_pixels + i);
                        looks_different |= before_palette[before[at]] != palette[now[at]];
                    }
                    ASSERT_EQ(has_run(changes.due[static_cast<std::size_t>(y)], r), looks_different)
                        << "row " << y << " run " << r;
                }
            }
            write_due_runs(drawn.get(), layout, now.data(), palette, changes, 0,
                           host_screen_height - 1);
            write_scaled_rows(whole.get(), layout, now.data(), palette, 0, host_screen_height - 1);
            for (int y = 0; y < h; ++y) {
                const auto* a = static_cast<const Uint8*>(drawn->pixels) + y * drawn->pitch;
                const auto* b = static_cast<const Uint8*>(whole->pixels) + y * whole->pitch;
                ASSERT_EQ(std::memcmp(a, b, static_cast<std::size_t>(w) * 4), 0) << "row " << y;
            }
        }
    }
}

} // namespace
