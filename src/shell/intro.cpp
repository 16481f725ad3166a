// The intro at start-up: a black pause, then five pictures, each faded up, held and faded down.
#include "shell/intro.h"

#include <array>

#include "console/console.h"
#include "screen/palette.h"
#include "screen/picture.h"

namespace {

constexpr host_screen_key intro_keys[] = {{plain_key(keycode::space), key_role::next},
                                          {plain_key(keycode::esc), key_role::back}};

enum hold_end : std::int16_t { time_ran_out = 0, esc_pressed = 1, other_key = 2 };

struct intro_picture {
    const char* file_name;
    std::int16_t hold_ms;
};

constexpr std::array<intro_picture, 5> pictures = {{
    {"screen0.tmb", 3000},
    {"screen1.tmb", 3000},
    {"screen2.tmb", 10000},
    {"screen3.tmb", 10000},
    {"napoved.tmb", 7000},
}};

// The palette copy is still black here: the pause replaces the start-up colours with black.
constexpr std::int16_t black_pause_ms = 10;

} // namespace

// Keys are looked at only between the fades: one pressed during the fade down is left for the
// next reader.
std::int16_t cakaj(std::int16_t wait_ms) {
    paleta_hore(rgb_paleta.data(), screen_fade_ms);
    dos::screen_context(host_screen::intro, intro_keys);
    // wait_ms rounds of a poll and a 1 ms delay, asleep until the first key or the last round.
    if (wait_ms > 0 && dos::kbhit_within(static_cast<unsigned>(wait_ms))) {
        int code = dos::getch();
        if (code == 0) dos::getch();
        dos::screen_context(host_screen::none);
        paleta_dole(rgb_paleta.data(), screen_fade_ms, full_fade_steps);
        return code == keycode::esc ? esc_pressed : other_key;
    }
    dos::screen_context(host_screen::none);
    paleta_dole(rgb_paleta.data(), screen_fade_ms, full_fade_steps);
    return time_ran_out;
}

// Each picture is drawn over the previous one in the dark; one that cannot be read leaves the
// previous picture on screen for its hold.
void intro() {
    if (cakaj(black_pause_ms) == esc_pressed) return;
    for (const intro_picture& p : pictures) {
        zobraz_BMP(p.file_name, 0, 0, rgb_paleta.data());
        if (cakaj(p.hold_ms) == esc_pressed) return;
    }
}
