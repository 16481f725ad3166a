// The program's main: graphics start-up, the intro, then menu and games until the player quits,
// and the credits on the text screen at the end.
#include "shell/program.h"

#include <array>

#include "console/console.h"
#include "game/play.h"
#include "scores/ranking.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/texts.h"
#include "shell/intro.h"
#include "shell/menu.h"

namespace {

constexpr int svga_mode_640x480 = 2;
constexpr std::int16_t menu_left = 160;
constexpr std::int16_t menu_top = 110;
constexpr std::int16_t default_level = 4;

bool intro_skipped = false; // a test switch

constexpr std::array<const char*, 9> credits = {
    "TUMBO - three pegs, a stack of discs and a stopwatch",
    "",
    "Game design and program ...... the Tumbo team",
    "Pictures and colours ......... the Tumbo team",
    "Port to C++20 and Linux ...... the Tumbo project",
    "",
    "Special thanks to:",
    "A. V. Hershey for the vector font, and every player who raced the clock",
    "",
};

// The end of a run whose won time could not be saved.
[[noreturn]] void end_table_unusable() {
    closegraph();
    dos::puts(dos::say(texts::table_unusable));
    dos::exit(exit_table_unusable);
}

// A request from outside (the window closed, a signal) ends the run as a quit from the menu,
// once a won time not yet in the score file is saved there.
void quit_from_outside() {
    if (save_unsaved_entry() != 0) end_table_unusable();
    show_credits();
    dos::exit(exit_normal);
}

} // namespace

std::int16_t init_graf() {
    int driver = installuserdriver("SVGA256", nullptr);
    int mode = svga_mode_640x480;
    initgraph(&driver, &mode, "");
    int code = graphresult();
    if (code == 0) return 0;
    dos::printf("%s\n", grapherrormsg(code));
    return static_cast<std::int16_t>(code);
}

void show_credits() {
    closegraph();
    for (const char* line : credits) dos::puts(line);
}

int program_main() {
    std::int16_t level = default_level;
    std::array<char, 10> time_text = {'9', ':', '5', '9', ':', '5', '9', '.', '9', '\0'};

    if (init_graf() != 0) dos::exit(exit_graphics_failure);
    dos::set_quit_handler(quit_from_outside);
    save_entry_left_by_an_earlier_run();

    if (!intro_skipped) intro();
    nastav_farby(rgb_paleta.data());

    while (hl_menu(menu_left, menu_top, &level) != menu_quit) {
        const std::int16_t result = hra(level, time_text.data());
        if (result == game_solved && zotried_tabulku(level, time_text.data()) != 0)
            end_table_unusable();
    }

    show_credits();
    return exit_normal;
}

void test_seam::skip_intro(bool skipped) {
    intro_skipped = skipped;
}
