// The game's six pictures. Each recipe paints one picture on a freshly reset screen and fills
// its colour table (entries 0..249; 250..255 stay zero, the interface owns them).
#pragma once

#include <array>

#include "picture_kit.h"

struct picture_recipe {
    const char* file_name;
    void (*draw)(picture_palette& palette);
};

extern const std::array<picture_recipe, 6> picture_recipes;

// The background's fixed indices that the board and the discs are drawn with, from the lightest
// shade of a disc's wall to the darkest.
inline constexpr std::array<int, 17> disc_shade_indices = {
    177, 170, 244, 178, 15, 174, 142, 183, 81, 186, 156, 53, 187, 77, 227, 104, 172};
