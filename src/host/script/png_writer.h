// Screenshots: a frame of palette indices and its DAC, as the player sees it, written as a
// 640 x 480 8-bit RGB PNG.
#pragma once

#include <cstdint>
#include <string>

// pixels: 640 * 480 palette indices; dac: 256 * 3 six-bit components. False when the file
// cannot be written (nothing is left behind then).
// Only a regular file is written (see plain_files.h); false with *problem (when given) saying
// why it was not.
bool write_frame_png(const std::string& file, const std::uint8_t* pixels, const std::uint8_t* dac,
                     std::string* problem = nullptr);
