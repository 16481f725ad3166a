// Speed of the game's drawing: one disc, and one move as play makes it.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/board.h"
#include "game/disc.h"
#include "screen/graphics.h"

namespace {

void disc_drawing(benchmark::State& state) {
    test_seam::reset_graphics();
    const auto number = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        kotuc(320, 240, number, 0, 1, disc_thickness);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(disc_drawing)->Arg(0)->Arg(7);

// One move as a drop makes it: disc 6 goes back and forth between the tops of two pegs that
// each hold disc 7. The destination's top disc is drawn again unmarked, the moving disc's saved
// background is put back at its old place, the screen under its new place is saved and the
// disc is drawn there, marked.
void move_between_pegs(benchmark::State& state) {
    test_seam::reset_graphics();
    const std::int16_t pegs[2][2] = {{130, 360}, {510, 360}};
    const std::int16_t on_top = disc_place_y(360, 2);
    for (const auto& peg : pegs) kotuc(peg[0], peg[1], 7, 0, 0, disc_thickness);
    T_kotuc disc{};
    disc.number = 6;
    disc.width = disc_box_sizes[6][0];
    disc.height = disc_box_sizes[6][1];
    place_disc_box(disc, pegs[0][0], on_top);
    std::vector<std::uint8_t> buffer(
        imagesize(disc.left, disc.top, disc.left + disc.width, disc.top + disc.height));
    disc.background = buffer.data();
    getimage(disc.left, disc.top, disc.left + disc.width, disc.top + disc.height, buffer.data());
    kotuc(pegs[0][0], on_top, 6, 0, 1, disc_thickness);
    int to = 1;
    for (auto _ : state) {
        kotuc(pegs[to][0], pegs[to][1], 7, 0, 0, disc_thickness);
        putimage(disc.left, disc.top, disc.background, 0);
        place_disc_box(disc, pegs[to][0], on_top);
        getimage(disc.left, disc.top, disc.left + disc.width, disc.top + disc.height,
                 disc.background);
        kotuc(pegs[to][0], on_top, 6, 0, 1, disc_thickness);
        to = 1 - to;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(move_between_pegs);

} // namespace

BENCHMARK_MAIN();
