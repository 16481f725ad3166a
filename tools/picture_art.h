// The game's six pictures. Each recipe paints one picture on a freshly reset screen and fills
// its colour table (entries 0..249; 250..255 stay zero, the interface owns them).
#pragma once

#include <array>
#include <cstddef>

#include "host/language.h"
#include "picture_kit.h"

// Pictures with words on them are drawn in the language given; the others ignore it.
struct picture_recipe {
    const char* file_name;
    void (*draw)(picture_palette& palette, language spoken);
};

extern const std::array<picture_recipe, 6> picture_recipes;

// The background gives the board and the discs their colours at the game's fixed indices
// (disc_shades in game/disc.h): the first wall_shade_count of them are the ramp of a disc's wall,
// from the lightest shade to the darkest.
inline constexpr std::size_t wall_shade_count = 17;
