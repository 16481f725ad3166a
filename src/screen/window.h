// The bevelled window that every screen draws its panels with.
#pragma once

#include <cstdint>

// style 0 raised, 1 sunken with the dark face, 2 sunken, any other a sunken frame that keeps
// the inside; outline 1 draws the outline ring.
void okno(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t style,
          std::int16_t outline, std::int16_t base_colour);
