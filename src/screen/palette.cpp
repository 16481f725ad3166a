// The palette copy, the interface colours and the fades. Every fade step rewrites all 256 DAC
// entries through the ports and then waits; the step arithmetic works on the 8-bit copy and
// moves each component by one DAC unit (4 in the 8-bit scale) per step.
#include "screen/palette.h"

#include <algorithm>

#include "console/console.h"
#include "screen/graphics.h"

std::array<std::uint8_t, host_dac_bytes> rgb_paleta{};

namespace {

constexpr unsigned dac_write_index = 0x3C8;
constexpr unsigned dac_data = 0x3C9;
constexpr int fade_steps_up = 64;

// Face, outline, shadow, highlight, dark face and emphasis, for entries 250..255.
constexpr std::array<std::uint8_t, 18> interface_colours = {
    232, 224, 170, //
    0,   0,   0,   //
    115, 100, 69,  //
    252, 244, 190, //
    63,  57,  40,  //
    255, 0,   0,
};

void write_all_entries(const std::array<std::uint8_t, host_dac_bytes>& working) {
    std::array<std::uint8_t, host_dac_bytes> components;
    for (std::size_t i = 0; i < components.size(); ++i)
        components[i] = static_cast<std::uint8_t>(working[i] >> 2);
    write_dac(components.data());
}

void wait_step(std::int16_t delay_ms) {
    // A negative delay is taken as no wait at all rather than a huge unsigned one.
    dos::delay(delay_ms > 0 ? static_cast<unsigned>(delay_ms) : 0u);
}

#ifdef TUMBO_FUZZ_BUILD
// Fuzz builds go straight to a fade's last DAC state and wait the fade's whole time at once:
// the program's decisions never depend on the steps between, and a fuzzer meets thousands of
// fades a second. Each component moves by 4 as often as the steps allow; the DAC components
// (the 8-bit values over 4) are worked out here at once.
void fade_in_one_step(const std::uint8_t* palette, std::int16_t delay_ms, int steps, bool up) {
    std::array<std::uint8_t, host_dac_bytes> components;
    if (steps >= 63) { // enough for every component (at most 255) to go all the way
        if (up)
            for (int i = 0; i < host_dac_bytes; ++i)
                components[i] = static_cast<std::uint8_t>(palette[i] >> 2);
        else
            components.fill(0);
        write_dac(components.data());
        dos::delay(delay_ms > 0 ? static_cast<unsigned>(delay_ms * steps) : 0u);
        return;
    }
    for (int i = 0; i < host_dac_bytes; ++i) {
        const int moves = std::min(steps > 0 ? steps : 0, palette[i] / 4);
        components[i] = static_cast<std::uint8_t>((up ? 4 * moves : palette[i] - 4 * moves) >> 2);
    }
    if (steps > 0) write_dac(components.data());
    dos::delay(delay_ms > 0 && steps > 0 ? static_cast<unsigned>(delay_ms * steps) : 0u);
}
#endif

// A fade nobody sees only keeps its time: the same waits in one.
bool fade_only_waits(std::int16_t delay_ms, int steps) {
    if (!drawing_discarded()) return false;
    dos::delay(delay_ms > 0 && steps > 0 ? static_cast<unsigned>(delay_ms * steps) : 0u);
    return true;
}

} // namespace

void set_RGB(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    outportb(dac_write_index, index);
    outportb(dac_data, static_cast<std::uint8_t>(red >> 2));
    outportb(dac_data, static_cast<std::uint8_t>(green >> 2));
    outportb(dac_data, static_cast<std::uint8_t>(blue >> 2));
}

void nastav_farby(std::uint8_t* palette) {
    std::copy(interface_colours.begin(), interface_colours.end(), palette + 750);
}

void paleta_dole(const std::uint8_t* palette, std::int16_t delay_ms, std::int16_t steps) {
    if (fade_only_waits(delay_ms, steps)) return;
#ifdef TUMBO_FUZZ_BUILD
    return fade_in_one_step(palette, delay_ms, steps, false);
#endif
    std::array<std::uint8_t, host_dac_bytes> working;
    std::copy(palette, palette + host_dac_bytes, working.begin());
    for (int step = 0; step < steps; ++step) {
        for (auto& component : working)
            if (component > 3) component = static_cast<std::uint8_t>(component - 4);
        write_all_entries(working);
        wait_step(delay_ms);
    }
}

void paleta_hore(const std::uint8_t* palette, std::int16_t delay_ms) {
    if (fade_only_waits(delay_ms, fade_steps_up)) return;
#ifdef TUMBO_FUZZ_BUILD
    return fade_in_one_step(palette, delay_ms, fade_steps_up, true);
#endif
    std::array<std::uint8_t, host_dac_bytes> working{};
    for (int step = 0; step < fade_steps_up; ++step) {
        for (int i = 0; i < host_dac_bytes; ++i)
            if (palette[i] > working[i] + 3) working[i] = static_cast<std::uint8_t>(working[i] + 4);
        write_all_entries(working);
        wait_step(delay_ms);
    }
}
