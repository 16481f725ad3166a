// The main menu between games: start, the score table of the current level, the difficulty
// entry, quit.
#include "shell/menu.h"

#include <array>
#include <cstddef>

#include "console/console.h"
#include "scores/ranking.h"
#include "scores/score_file.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "screen/texts.h"
#include "screen/window.h"
#include "shell/program.h"

namespace {

constexpr int initial_size = 4;
constexpr int label_size = 3;
constexpr int initial_colour = interface_colour::emphasis;
constexpr int label_colour = interface_colour::shadow;
constexpr int face_colour = interface_colour::face;
constexpr std::int16_t table_left = 105;
constexpr std::int16_t table_top = 110;

constexpr int min_level = 1;
constexpr int max_level = 8;

// The digit key of the difficulty prompt for difficulty n.
constexpr host_screen_key level_key(int n) {
    return {plain_key('0' + n), key_role::level, static_cast<std::int8_t>(n)};
}

constexpr std::array<host_screen_key, 8> level_keys{level_key(1), level_key(2), level_key(3),
                                                    level_key(4), level_key(5), level_key(6),
                                                    level_key(7), level_key(8)};

// A menu's letters followed by the prompt's digits, for a control that chooses a difficulty at
// once.
template <std::size_t n>
constexpr std::array<host_screen_key, n + level_keys.size()>
with_level_keys(const std::array<host_screen_key, n>& letters) {
    std::array<host_screen_key, n + level_keys.size()> keys{};
    for (std::size_t i = 0; i < n; ++i) keys[i] = letters[i];
    for (std::size_t i = 0; i < level_keys.size(); ++i) keys[n + i] = level_keys[i];
    return keys;
}

// The Slovak keys work in both languages; English adds the initials of its own words.
constexpr auto menu_keys = with_level_keys(std::array<host_screen_key, 5>{{
    {plain_key('S'), key_role::start_game},
    {plain_key('T'), key_role::show_table},
    {plain_key('Z'), key_role::change_level},
    {plain_key('K'), key_role::quit},
    {plain_key(keycode::esc), key_role::quit},
}});
constexpr auto english_menu_keys = with_level_keys(std::array<host_screen_key, 7>{{
    {plain_key('S'), key_role::start_game},
    {plain_key('T'), key_role::show_table},
    {plain_key('C'), key_role::change_level},
    {plain_key('Q'), key_role::quit},
    {plain_key('Z'), key_role::change_level},
    {plain_key('K'), key_role::quit},
    {plain_key(keycode::esc), key_role::quit},
}});

enum decision : std::int16_t {
    undecided = 0,
    start_game = menu_start_game,
    quit = menu_quit,
    table_shown = 3
};

constexpr int digit_dx = texts::menu_digit_x;
constexpr int digit_dy = 180;

// The difficulty digit's cell, erased before the prompt and before the new digit.
void erase_digit(int x, int y) {
    bar(x + 260, y + 188, x + 280, y + 220);
}

void draw_digit(int x, int y, char digit) {
    const char text[2] = {digit, '\0'};
    outtextxy(x + digit_dx, y + digit_dy, text);
}

char level_digit(std::int16_t level) {
    return static_cast<char>('0' + level);
}

void draw_words(int x, int y, const placed_words& t) {
    outtextxy(x + placed_x(t), y + t.y, dos::say(t.text));
}

void wait_for_menu_keys(std::int16_t level) {
    if (dos::current_language() == language::english)
        dos::screen_context(host_screen::menu, english_menu_keys, level);
    else
        dos::screen_context(host_screen::menu, menu_keys, level);
}

void draw_menu(int x, int y, std::int16_t level) {
    cleardevice();
    zobraz_BMP("pozadie.tmb", 0, 0, rgb_paleta.data());
    okno(x, y, x + 300, y + 245, raised, outlined, face_colour);
    okno(x + 10, y + 10, x + 290, y + 235, sunken, no_outline, face_colour);

    setcolor(initial_colour);
    settextstyle(gothic_font, horizontal_text, initial_size);
    for (const placed_words& t : texts::menu_initials) draw_words(x, y, t);
    draw_digit(x, y, level_digit(level));

    setcolor(label_colour);
    settextstyle(gothic_font, horizontal_text, label_size);
    for (const placed_words& t : texts::menu_labels) draw_words(x, y, t);
    draw_words(x, y, texts::menu_level);

    paleta_hore(rgb_paleta.data(), screen_fade_ms);

    // What the difficulty entry draws with, in force while the menu waits for keys.
    setfillstyle(solid_fill, face_colour);
    setcolor(initial_colour);
    settextstyle(gothic_font, horizontal_text, initial_size);
    wait_for_menu_keys(level);
}

// One whole key: an extended key's second code is read and dropped, and the key counts as 0.
int read_key() {
    int code = dos::getch();
    if (code == 0) dos::getch();
    return code;
}

void show_table(std::int16_t level) {
    TAB_POLOZKA table[score_levels][score_entries];
    if (nacitaj_tabulku(table) != 0) {
        closegraph();
        dos::puts(dos::say(texts::table_unreadable));
        dos::exit(exit_table_unreadable);
    }
    paleta_dole(rgb_paleta.data(), screen_fade_ms, full_fade_steps);
    // The menu only ever holds levels 1..8; keep the row index inside the table regardless.
    int row = level < min_level ? 0 : level > max_level ? max_level - 1 : level - 1;
    vykresli_tabulku(table_left, table_top, table[row], -1);
}

// The "_" prompt waits for a digit 1..8; nothing else, Esc included, leaves it.
void enter_level(int x, int y, std::int16_t* level) {
    erase_digit(x, y);
    draw_digit(x, y, '_');
    dos::screen_context(host_screen::level, level_keys, *level);
    int code = 0;
    do {
        code = read_key();
    } while (code < '0' + min_level || code > '0' + max_level);
    erase_digit(x, y);
    draw_digit(x, y, static_cast<char>(code));
    *level = static_cast<std::int16_t>(code - '0');
    wait_for_menu_keys(*level);
}

// English words start with other letters than the Slovak ones: C(hange difficulty), Q(uit).
int as_slovak_key(int code) {
    if (dos::current_language() != language::english) return code;
    switch (code) {
    case 'C':
    case 'c':
        return 'Z';
    case 'Q':
    case 'q':
        return 'K';
    default:
        return code;
    }
}

decision act_on(int code, int x, int y, std::int16_t* level) {
    switch (as_slovak_key(code)) {
    case 'S':
    case 's':
        return start_game;
    case 'K':
    case 'k':
    case keycode::esc:
        return quit;
    case 'T':
    case 't':
        show_table(*level);
        return table_shown;
    case 'Z':
    case 'z':
        enter_level(x, y, level);
        return undecided;
    default:
        return undecided;
    }
}

} // namespace

std::int16_t hl_menu(std::int16_t x, std::int16_t y, std::int16_t* level) {
    draw_menu(x, y, *level);
    for (;;) {
        decision d = act_on(read_key(), x, y, level);
        if (d == table_shown) draw_menu(x, y, *level);
        if (d == start_game || d == quit) {
            dos::screen_context(host_screen::none);
            paleta_dole(rgb_paleta.data(), screen_fade_ms, full_fade_steps);
            return d;
        }
    }
}
