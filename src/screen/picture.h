// The picture reader: uncompressed 8-bit BMP files.
#pragma once

#include <cstdint>

// Draws the picture with its top-left pixel at (x, y) and loads its first 250 colours into
// palette entries 0..249. 0: drawn; -1: the file cannot be opened; -2: not an uncompressed
// 8-bit picture (palette and screen unchanged).
std::int16_t zobraz_BMP(const char* file_name, std::int16_t x, std::int16_t y,
                        std::uint8_t* palette);
