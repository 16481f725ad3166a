// Speed of the graphics library's busiest operations.
#include <benchmark/benchmark.h>

#include "screen/graphics.h"

namespace {

void full_screen_putpixel(benchmark::State& state) {
    test_seam::reset_graphics();
    int colour = 0;
    for (auto _ : state) {
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) putpixel(x, y, colour);
        ++colour;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * screen_width * screen_height);
}
BENCHMARK(full_screen_putpixel);

// The largest disc: eight discs, x radius 4 * (3 * 7 + 5), y radius 3 * 7 + 5.
void largest_disc_fillellipse(benchmark::State& state) {
    test_seam::reset_graphics();
    setcolor(187);
    setfillstyle(static_cast<int>(state.range(0)), 183);
    for (auto _ : state) {
        fillellipse(320, 300, 4 * (3 * 7 + 5), 3 * 7 + 5);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(largest_disc_fillellipse)->Arg(1)->Arg(9);

void gothic_text_line(benchmark::State& state) {
    test_seam::reset_graphics();
    setcolor(252);
    settextstyle(4, 0, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        outtextxy(238, 210, "mena obtiaznosti");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(gothic_text_line)->Arg(2)->Arg(3)->Arg(4);

// The same line as a text seen for the first time (a name typed into the table): its strokes
// walked pixel by pixel. A hundred texts in turn are more than the library keeps an eye on.
void gothic_text_line_first(benchmark::State& state) {
    test_seam::reset_graphics();
    setcolor(252);
    settextstyle(4, 0, static_cast<int>(state.range(0)));
    char text[] = "mena obtiaznosti 00";
    int n = 0;
    for (auto _ : state) {
        text[17] = static_cast<char>('0' + n / 10);
        text[18] = static_cast<char>('0' + n % 10);
        n = (n + 1) % 100;
        outtextxy(238, 210, text);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(gothic_text_line_first)->Arg(2)->Arg(4);

void clear_device(benchmark::State& state) {
    test_seam::reset_graphics();
    for (auto _ : state) {
        cleardevice();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(clear_device);

} // namespace

BENCHMARK_MAIN();
