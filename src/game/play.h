// One game: countdown, moves, pause, give up and win. 1 solved, 2 given up.
#pragma once

#include <cstdint>

std::int16_t hra(std::int16_t level, char* time_text);

// How many discs the last game moved from one peg to another: the game shows no count, but a
// replay's proof tells it.
int moves_of_last_game();
