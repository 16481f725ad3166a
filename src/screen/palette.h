// The palette copy, the six interface colours and the fades through the DAC.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"

// 256 entries of 8-bit red, green, blue; entries 0..249 come from the current background
// picture, 250..255 are the interface colours. All zero when the program starts.
extern std::array<std::uint8_t, host_dac_bytes> rgb_paleta;

// The colour scheme: the background picture owns the entries below `picture_colours`, the six
// interface colours the rest. A bevelled window takes the face and the five after it.
inline constexpr int picture_colours = 250;
namespace interface_colour {
inline constexpr int face = 250;
inline constexpr int outline = 251;
inline constexpr int shadow = 252;
inline constexpr int highlight = 253;
inline constexpr int dark_face = 254;
inline constexpr int emphasis = 255;
} // namespace interface_colour

void set_RGB(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void nastav_farby(std::uint8_t* palette);
void paleta_dole(const std::uint8_t* palette, std::int16_t delay_ms, std::int16_t steps);
void paleta_hore(const std::uint8_t* palette, std::int16_t delay_ms);

// The fade of the menu, the score table and the intro pictures: 15 ms a step, and the full
// 64-step fade down to black that leaves every screen.
inline constexpr std::int16_t screen_fade_ms = 15;
inline constexpr std::int16_t full_fade_steps = 64;
