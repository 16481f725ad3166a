// Writing a picture file: the screen of palette indices and a colour table as an uncompressed
// 8-bit BMP, bottom row first.
#include "picture_bmp.h"

#include <cstdio>
#include <vector>

#include "screen/graphics.h"

namespace {

constexpr std::uint32_t file_header_bytes = 14;
constexpr std::uint32_t info_header_bytes = 40;
constexpr std::uint32_t table_bytes = 256 * 4;
constexpr std::uint32_t pixel_bytes = screen_width * screen_height; // rows need no padding
constexpr std::uint32_t pixel_offset = file_header_bytes + info_header_bytes + table_bytes;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

bool write_picture_bmp(const char* file_name, const std::uint8_t* pixels,
                       const std::array<std::uint8_t, 768>& palette) {
    std::vector<std::uint8_t> out;
    out.reserve(pixel_offset + pixel_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, pixel_offset + pixel_bytes);
    put32(out, 0); // two reserved words
    put32(out, pixel_offset);

    put32(out, info_header_bytes);
    put32(out, screen_width);
    put32(out, screen_height); // positive: the bottom row comes first
    put16(out, 1);             // planes
    put16(out, 8);             // bits per pixel
    put32(out, 0);             // no compression
    put32(out, pixel_bytes);
    put32(out, 2835); // 72 dots per inch, in dots per metre
    put32(out, 2835);
    put32(out, 256); // colours used
    put32(out, 0);   // all of them important

    for (int i = 0; i < 256; ++i) {
        out.push_back(palette[3 * i + 2]);
        out.push_back(palette[3 * i + 1]);
        out.push_back(palette[3 * i]);
        out.push_back(0);
    }
    for (int y = screen_height - 1; y >= 0; --y)
        out.insert(out.end(), pixels + y * screen_width, pixels + (y + 1) * screen_width);

    std::FILE* file = std::fopen(file_name, "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}
