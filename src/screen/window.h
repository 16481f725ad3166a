// The bevelled window that every screen draws its panels with.
#pragma once

#include <cstdint>

// okno ("window"): style 0 raised, 1 sunken with the dark face, 2 sunken, any other a sunken
// frame that keeps the inside; outline 1 draws the outline ring.
enum okno_style : std::int16_t { raised = 0, sunken_dark = 1, sunken = 2 };
enum okno_outline : std::int16_t { no_outline = 0, outlined = 1 };
void okno(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t style,
          std::int16_t outline, std::int16_t base_colour);
