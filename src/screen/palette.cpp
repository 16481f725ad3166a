// Stand-in until this room's code lands.
#include "screen/palette.h"

std::array<std::uint8_t, 768> rgb_paleta{};

void set_RGB(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
void nastav_farby(std::uint8_t*) {}
void paleta_dole(const std::uint8_t*, std::int16_t, std::int16_t) {}
void paleta_hore(const std::uint8_t*, std::int16_t) {}
