// The main menu. 1: start a game at *level; 2: quit.
#pragma once

#include <cstdint>

std::int16_t hl_menu(std::int16_t x, std::int16_t y, std::int16_t* level);
