// The main menu (hl_menu, "main menu"): menu_start_game to start a game at *level, menu_quit
// to quit.
#pragma once

#include <cstdint>

inline constexpr std::int16_t menu_start_game = 1;
inline constexpr std::int16_t menu_quit = 2;

std::int16_t hl_menu(std::int16_t x, std::int16_t y, std::int16_t* level);
