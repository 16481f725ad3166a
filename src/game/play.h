// One game: countdown, moves, pause, give up and win. 1 solved, 2 given up.
#pragma once

#include <cstdint>

std::int16_t hra(std::int16_t level, char* time_text);
