// The screen as the player sees it: every palette index through the DAC, each 6-bit component
// c shown as the 8-bit (c << 2) | (c >> 4).
#pragma once

#include <cstdint>

#include "host/host.h"

inline constexpr int frame_pixel_count = host_screen_width * host_screen_height;

// out: 640 * 480 pixels as 0x00RRGGBB.
void frame_to_xrgb8888(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint32_t* out);
// The same for rows first..last only; pixels and out are whole frames, indexed as above.
void rows_to_xrgb8888(const std::uint8_t* pixels, const std::uint8_t* dac, int first, int last,
                      std::uint32_t* out);
// out: 640 * 480 * 3 bytes, red, green, blue.
void frame_to_rgb24(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint8_t* out);
