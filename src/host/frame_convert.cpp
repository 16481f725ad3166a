// The screen as the player sees it: palette indices through the DAC's six-bit components, as
// 32-bit pixels for a window or 24-bit rows for a PNG.
#include "host/frame_convert.h"

#include <array>

namespace {

// Repeating the top two bits at the bottom stretches 0..63 over the full 0..255: 63 gives 252 + 3
// = 255, and 32 gives 128 + 2 = 130.
constexpr std::uint8_t expand(std::uint8_t c) {
    return static_cast<std::uint8_t>(((c & 63) << 2) | ((c & 63) >> 4));
}

// Built afresh in each conversion because the DAC may have changed; each pixel then costs one
// lookup.
std::array<std::uint32_t, 256> xrgb_table(const std::uint8_t* dac) {
    std::array<std::uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = (std::uint32_t{expand(dac[3 * i])} << 16) |
                   (std::uint32_t{expand(dac[3 * i + 1])} << 8) | expand(dac[3 * i + 2]);
    }
    return table;
}

} // namespace

void frame_to_xrgb8888(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint32_t* out) {
    rows_to_xrgb8888(pixels, dac, 0, host_screen_height - 1, out);
}

void rows_to_xrgb8888(const std::uint8_t* pixels, const std::uint8_t* dac, int first, int last,
                      std::uint32_t* out) {
    const auto table = xrgb_table(dac);
    // last is inclusive: rows 2..2 cover indices 1280..1919. Entries of out beyond the given rows
    // keep their old contents.
    const int end = (last + 1) * host_screen_width;
    for (int i = first * host_screen_width; i < end; ++i) out[i] = table[pixels[i]];
}

void frame_to_rgb24(const std::uint8_t* pixels, const std::uint8_t* dac, std::uint8_t* out) {
    const auto table = xrgb_table(dac);
    for (int i = 0; i < frame_pixel_count; ++i) {
        // Shifting the packed value gives red, green, blue in that order whatever the machine's
        // byte order.
        const std::uint32_t c = table[pixels[i]];
        out[3 * i] = static_cast<std::uint8_t>(c >> 16);
        out[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        out[3 * i + 2] = static_cast<std::uint8_t>(c);
    }
}
