// The window's present without a display: the picture through the DAC and scaled into an SDL
// surface of the window's size, as for one fade frame (every row, new colours), and as for
// the clock's change (a band of 15 rows); at whole-number scales and sharply in between; and
// the runs a fade's step changes, found before anything is written.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host/sdl/frame_changes.h"
#include "host/sdl/scaled_rows.h"

namespace {

struct surface_free {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

void present_rows(benchmark::State& state, int w, int h, int first, int last,
                  picture_scale mode = picture_scale::integer) {
    const std::unique_ptr<SDL_Surface, surface_free> surface(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
    std::array<std::uint8_t, host_screen_width * host_screen_height> pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::uint8_t, 768> dac{};
    const picture_layout layout = layout_for(w, h, mode);
    surface_palette palette{};
    int step = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(step & 63);
        map_dac(dac.data(), surface->format, &palette);
        write_scaled_rows(surface.get(), layout, pixels.data(), palette, first, last);
        benchmark::ClobberMemory();
        ++step;
    }
}

void fade_frame_at_scale(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    present_rows(state, host_screen_width * scale, host_screen_height * scale, 0,
                 host_screen_height - 1);
}
BENCHMARK(fade_frame_at_scale)->Arg(1)->Arg(2)->Arg(3);

// A 1920 x 1080 full screen: scale 2 between bars (--scale integer).
void fade_frame_full_hd(benchmark::State& state) {
    present_rows(state, 1920, 1080, 0, host_screen_height - 1);
}
BENCHMARK(fade_frame_full_hd);

// The same full screen filled sharply: 1440 x 1080, 2.25 times the picture.
void fade_frame_full_hd_sharp(benchmark::State& state) {
    present_rows(state, 1920, 1080, 0, host_screen_height - 1, picture_scale::sharp);
}
BENCHMARK(fade_frame_full_hd_sharp);

// The clock's band of rows, sharp at 1920 x 1080.
void clock_band_full_hd_sharp(benchmark::State& state) {
    present_rows(state, 1920, 1080, 13, 27, picture_scale::sharp);
}
BENCHMARK(clock_band_full_hd_sharp);

// A window smaller than the picture: the nearest-neighbour path.
void fade_frame_scaled_down(benchmark::State& state) {
    present_rows(state, 500, 375, 0, host_screen_height - 1);
}
BENCHMARK(fade_frame_scaled_down);

void clock_band_at_scale_2(benchmark::State& state) {
    present_rows(state, 2 * host_screen_width, 2 * host_screen_height, 13, 27);
}
BENCHMARK(clock_band_at_scale_2);

// A late frame of a fade at scale 2: the picture's dark half has stopped changing, so only
// the runs of eight pixels that hold one of the bright colours are written again. Rows of 32
// columns in each kind, so that a run of eight holds one kind. Argument 0: every run written
// again, as for a frame whose every colour changed; 1: the runs the frame's changes name, found
// for each frame (as the window finds them, looking again where the step before found them).
// The surface is page-aligned, as the window's shared-memory image is (a heap block's placement
// alone moved this figure by half).
void fade_late_frame_at_scale_2(benchmark::State& state) {
    const int w = 2 * host_screen_width, h = 2 * host_screen_height;
    const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
    const std::unique_ptr<void, decltype(&std::free)> memory(std::aligned_alloc(4096, bytes),
                                                             &std::free);
    const std::unique_ptr<SDL_Surface, surface_free> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(memory.get(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888));
    std::array<std::uint8_t, host_screen_width * host_screen_height> pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::size_t x = i % host_screen_width;
        pixels[i] = static_cast<std::uint8_t>((x / 32) % 2 == 0 ? i % 128 : 128 + i % 128);
    }
    const picture_layout layout = layout_for(w, h, picture_scale::integer);
    std::array<std::uint8_t, 768> dac{};
    const auto shown = std::make_unique<shown_frame>();
    frame_changes changes;
    take_new_frame(*shown, pixels.data(), dac.data(), false, &changes);
    surface_palette palette{};
    // The frame before, whole, as the window holds it.
    write_scaled_rows(surface.get(), layout, pixels.data(), palette, 0, host_screen_height - 1);
    const bool found = state.range(0) != 0;
    std::uint8_t step = 0;
    for (auto _ : state) {
        step = static_cast<std::uint8_t>((step + 1) & 63);
        for (std::size_t i = 3 * 128; i < dac.size(); ++i) dac[i] = step; // indices 128..255
        take_new_frame(*shown, pixels.data(), dac.data(), true, &changes);
        if (!found) mark_whole_frame(&changes);
        map_dac(dac.data(), surface->format, &palette);
        write_due_runs(surface.get(), layout, pixels.data(), palette, changes, 0,
                       host_screen_height - 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fade_late_frame_at_scale_2)->Arg(0)->Arg(1);

// What a fade's step changes, found run by run: a picture of 256 colours in stripes of
// brightness, each step one DAC unit darker until black, as the menu fades down (the host's
// work before it writes a pixel).
void fade_step_changes(benchmark::State& state) {
    std::array<std::uint8_t, host_screen_width * host_screen_height> pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(
            (i / host_screen_width / 7 + i % host_screen_width / 5) % 256);
    std::array<std::uint8_t, 768> full{};
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>((i / 3) % 64);
    const auto shown = std::make_unique<shown_frame>();
    frame_changes changes;
    std::array<std::uint8_t, 768> dac = full;
    take_new_frame(*shown, pixels.data(), dac.data(), false, &changes);
    int step = 0;
    for (auto _ : state) {
        if (++step == 64) {
            step = 0;
            dac = full;
        }
        for (std::uint8_t& component : dac)
            if (component > 0) --component;
        take_new_frame(*shown, pixels.data(), dac.data(), true, &changes);
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(fade_step_changes);

} // namespace

BENCHMARK_MAIN();
