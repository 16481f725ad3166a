// A stand-in for the game's verifier, for the server's tests and benchmarks: it reads a replay
// as docs/replay-format.md writes it and judges it by rules of its own that the tests build
// their replays for (see verify_double.cpp). Calls are served one at a time, as the game's are.
#pragma once

#include <string_view>

#include "shell/verify.h"

replay_verdict verify_double(std::string_view bytes);

// Makes every call also spin for this many microseconds of CPU, as the game's verifier would
// spend on a replay (the benchmarks' cost of an 8-disc game).
void set_verify_double_cost(int microseconds);
