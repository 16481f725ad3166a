// Writing a picture file: the screen as an uncompressed 8-bit BMP with a 256-entry colour table.
#pragma once

#include <array>
#include <cstdint>

// Writes the 640 x 480 indices `pixels` (top row first) with the colours of `palette`
// (256 entries of red, green, blue) to `file_name`. False when the file cannot be written.
bool write_picture_bmp(const char* file_name, const std::uint8_t* pixels,
                       const std::array<std::uint8_t, 768>& palette);
