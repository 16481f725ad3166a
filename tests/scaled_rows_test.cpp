// The window's scaled picture: the sharp layout's taps and what the writer puts on a surface.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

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
    std::array<std::uint8_t, 768> dac{};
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

// A fade's frames: the indices stay, some colours change, then fewer of them. Writing only what
// the changed colours touch (the second step looking only at the runs the first found them in)
// must leave the surface as writing the whole frame in the new colours does, at scale 2
// (streamed, and at an odd offset where the stores cannot be) and where the rows go whole.
TEST(ChangedColours, RewritingThemMatchesTheWholeFrameInTheNewColours) {
    for (const auto& [w, h] :
         {std::array<int, 2>{1280, 960}, {1282, 960}, {640, 480}, {642, 480}, {1000, 750}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const picture_layout layout = layout_for(w, h, picture_scale::integer);
        const surface_ptr rewritten = rgb_surface(w, h);
        const surface_ptr whole = rgb_surface(w, h);
        std::vector<std::uint8_t> pixels(host_screen_width * host_screen_height);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Mostly index 7, with runs of 3 and single pixels of 200 here and there.
            const std::size_t x = i % host_screen_width;
            pixels[i] = x % 50 < 5 ? 3 : (i % 97 == 0 ? 200 : 7);
        }
        surface_palette palette{};
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = static_cast<Uint32>(0x010101 * i);
        write_scaled_rows(rewritten.get(), layout, pixels.data(), palette, 0,
                          host_screen_height - 1);
        std::vector<row_runs> runs(host_screen_height, every_run);
        const auto step = [&](std::initializer_list<std::pair<int, Uint32>> colours) {
            colour_set changed{};
            for (const auto& [index, value] : colours) {
                palette[static_cast<std::size_t>(index)] = value;
                changed[static_cast<std::size_t>(index >> 6)] |= 1ull << (index & 63);
            }
            rewrite_changed_colours(rewritten.get(), layout, pixels.data(), palette, changed, 0,
                                    host_screen_height - 1, runs.data());
            write_scaled_rows(whole.get(), layout, pixels.data(), palette, 0,
                              host_screen_height - 1);
            for (int y = 0; y < h; ++y) {
                const auto* a = static_cast<const Uint8*>(rewritten->pixels) + y * rewritten->pitch;
                const auto* b = static_cast<const Uint8*>(whole->pixels) + y * whole->pitch;
                ASSERT_EQ(std::memcmp(a, b, static_cast<std::size_t>(w) * 4), 0) << "row " << y;
            }
        };
        step({{3, 0x00ff00}, {200, 0x0000ff}});
        step({{200, 0xff0000}});
    }
}

} // namespace
