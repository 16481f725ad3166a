// Replays: proving one in process (what the world-table server does for each submission), and
// how many bytes an 8-disc win takes, as stored and gzipped (zlib, the level gzip uses).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "replay_maker.h"
#include "shell/verify.h"

namespace {

// A win of `level` discs, one key a fifth of a second, as the game records it.
void prove_a_win(benchmark::State& state) {
    const made_replay replay = make_replay(static_cast<int>(state.range(0)), "Bench");
    for (auto _ : state) {
        const replay_verdict verdict = verify_replay(replay.text);
        if (verdict.outcome != replay_outcome::proved) state.SkipWithError(verdict.reason.c_str());
        benchmark::DoNotOptimize(verdict.moves);
    }
}
BENCHMARK(prove_a_win)->Arg(1)->Arg(8);

std::size_t gzipped_size(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 6);
    return size + 18 - 6; // a gzip header and trailer in place of zlib's
}

// The size of an 8-disc win, as the run's label: bytes stored, gzipped, and stored per move. A
// label rather than counters, since a table of runs (the CSV that bench/summary.sh reads) needs
// the same counters in every run.
void eight_disc_replay_size(benchmark::State& state) {
    const made_replay replay = make_replay(8, "Bench");
    for (auto _ : state) benchmark::DoNotOptimize(replay.text.size());
    const double per_move = static_cast<double>(replay.text.size()) / 255.0;
    char label[96];
    std::snprintf(label, sizeof label, "%zu bytes stored, %lu gzipped, %.1f a move",
                  replay.text.size(), static_cast<unsigned long>(gzipped_size(replay.text)),
                  per_move);
    state.SetLabel(label);
}
BENCHMARK(eight_disc_replay_size)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
