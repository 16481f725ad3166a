// The picture reader on a full-screen picture, and one step of a fade: 256 entry writes
// through the DAC ports, alone and with the present they cause at the step's wait.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/console.h"
#include "host/frame_convert.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/picture.h"

namespace {

void full_screen_picture(benchmark::State& state) {
    test_seam::reset_graphics();
    for (auto _ : state) {
        const std::int16_t result =
            zobraz_BMP(TUMBO_PLAY_DIR "/pozadie.tmb", 0, 0, rgb_paleta.data());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(full_screen_picture)->Unit(benchmark::kMillisecond);

void one_fade_step(benchmark::State& state) {
    test_seam::reset_graphics();
    zobraz_BMP(TUMBO_PLAY_DIR "/pozadie.tmb", 0, 0, rgb_paleta.data());
    for (auto _ : state) paleta_dole(rgb_paleta.data(), 0, 1);
}
BENCHMARK(one_fade_step)->Unit(benchmark::kMicrosecond);

// What a window host then does at the wait: the whole frame through the new DAC values.
void one_fade_step_and_present(benchmark::State& state) {
    test_seam::reset_graphics();
    zobraz_BMP(TUMBO_PLAY_DIR "/pozadie.tmb", 0, 0, rgb_paleta.data());
    std::vector<std::uint32_t> frame(frame_pixel_count);
    for (auto _ : state) {
        paleta_dole(rgb_paleta.data(), 0, 1);
        frame_to_xrgb8888(screen_pixels(), dac_entries(), frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(one_fade_step_and_present)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
