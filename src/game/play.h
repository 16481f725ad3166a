// One game (hra, "game"): countdown, moves, pause, give up and win.
#pragma once

#include <cstdint>

// What hra returns.
inline constexpr std::int16_t game_solved = 1;
inline constexpr std::int16_t game_given_up = 2;

std::int16_t hra(std::int16_t level, char* time_text);

// How many discs the last game moved from one peg to another: the game shows no count, but a
// replay's proof tells it.
int moves_of_last_game();
