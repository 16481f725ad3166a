// One game: the board drawn behind a black palette, the countdown, then keys until the stack
// stands complete on the right or the middle peg, or the player gives up.
//
// A move never redraws the board: the moving disc's saved background is put back at its old
// place, the screen under its new place is saved into the same buffer, and only the discs
// whose marking or lifting changed are painted again.
#include "game/play.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "game/board.h"
#include "game/clock.h"
#include "game/disc.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "screen/texts.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t no_disc = 9; // the "top disc" of an empty peg: it accepts any disc

constexpr unsigned beep_hz = 1000;
constexpr unsigned beep_ms = 200;

constexpr int clock_x = 487;
constexpr int clock_y = 17;
constexpr int clock_face = interface_colour::face;
constexpr int text_colour = interface_colour::emphasis;

constexpr int pause_left = 230;
constexpr int pause_top = 210;
constexpr int pause_right = 380;
constexpr int pause_bottom = 260;

// The keys of the game's waits, for the host's hint.
constexpr host_screen_key countdown_keys[] = {{plain_key(keycode::esc), key_role::give_up},
                                              {plain_key(keycode::pause), key_role::pause}};
constexpr host_screen_key game_keys[] = {
    {extended_key(scancode::left), key_role::cursor_left},
    {extended_key(scancode::right), key_role::cursor_right},
    {plain_key(keycode::enter), key_role::lift_or_put},
    {plain_key(keycode::space), key_role::lift_or_put},
    {plain_key(keycode::pause), key_role::pause},
    {plain_key(keycode::esc), key_role::give_up},
};
constexpr host_screen_key pause_keys[] = {{plain_key(keycode::space), key_role::next}};

enum game_result : std::uint8_t { solved = game_solved, given_up = game_given_up };

int discs_moved = 0; // in the game being played: a proof of a replay tells it

struct game {
    std::int16_t level;
    char* time_text;
    std::int16_t pegs[peg_total][2];
    std::int16_t disc_sizes[max_discs][2];
    T_kotuc discs[max_discs];
    std::uint8_t peg_counts[peg_total];
    std::uint8_t peg_stacks[peg_total][9];
    char base_time[10];
    char shown_time[10];
    std::int16_t cursor_peg;
    std::int16_t carrying;
    std::int16_t source_peg;
    std::uint8_t finished;
    std::uint8_t result;
    int kept_key; // an Esc or p typed while a pause ended, for the loop to act on
    host_pointer_region peg_columns[peg_total]; // where a tap stands for a peg, for the host
};

void beep() {
    dos::sound(beep_hz);
    dos::delay(beep_ms);
    dos::nosound();
}

std::uint8_t top_of(const game& g, int peg) {
    return g.peg_stacks[peg][g.peg_counts[peg]];
}

// Paints the top disc of a peg again at its place, in the look its flags give.
void redraw_top(const game& g, int peg) {
    const T_kotuc& d = g.discs[top_of(g, peg)];
    kotuc(g.pegs[peg][0], disc_place_y(g.pegs[peg][1], g.peg_counts[peg]), d.number, d.lifted,
          d.marked, disc_thickness);
}

void set_mark(game& g, int peg, std::uint8_t mark) {
    if (g.peg_counts[peg] == 0) {
        hracie_pole(g.pegs[peg][0], g.pegs[peg][1], g.level, mark);
        return;
    }
    g.discs[top_of(g, peg)].marked = mark;
    redraw_top(g, peg);
}

void move_cursor(game& g, int step) {
    set_mark(g, g.cursor_peg, 0);
    g.cursor_peg = static_cast<std::int16_t>((g.cursor_peg + step + peg_total) % peg_total);
    set_mark(g, g.cursor_peg, 1);
}

// Each peg's column of the screen, split halfway between neighbouring pegs, from the left edge
// to the right one; a tap in it gives that peg's tap key.
void mark_out_peg_columns(game& g) {
    for (int peg = 0; peg < peg_total; ++peg) {
        const int x = g.pegs[peg][0];
        int left = 0, right = screen_width - 1;
        for (int other = 0; other < peg_total; ++other) {
            const int other_x = g.pegs[other][0];
            if (other_x < x) left = std::max(left, (x + other_x) / 2 + 1);
            if (other_x > x) right = std::min(right, (x + other_x) / 2);
        }
        g.peg_columns[peg] = {static_cast<std::int16_t>(left), static_cast<std::int16_t>(right),
                              extended_key(scancode::tap_peg_first + peg)};
    }
}

void offer_game_keys(const game& g) {
    dos::screen_context(host_screen::game, game_keys, g.peg_columns);
}

void draw_clock_text(const char* text) {
    setcolor(text_colour);
    settextstyle(bitmap_font, horizontal_text, 1);
    outtextxy(clock_x, clock_y, text);
}

// Redraws the clock box only when the time text has changed since it was last drawn.
void refresh_clock(game& g) {
    zisti_cas(g.time_text, g.base_time, 0);
    if (std::strcmp(g.time_text, g.shown_time) == 0) return;
    std::strcpy(g.shown_time, g.time_text);
    setfillstyle(solid_fill, clock_face);
    setcolor(clock_face);
    bar(483, 13, 567, 27);
    // The newer reading is drawn; if it already differs from shown_time the next pass draws again.
    zisti_cas(g.time_text, g.base_time, 0);
    draw_clock_text(g.time_text);
}

void lift(game& g) {
    if (g.peg_counts[g.cursor_peg] == 0) return;
    g.carrying = 1;
    g.discs[top_of(g, g.cursor_peg)].lifted = 1;
    g.source_peg = g.cursor_peg;
    redraw_top(g, g.cursor_peg);
}

// Takes the moving disc off the source peg and puts it on top of the cursor peg, marked.
void move_disc(game& g, std::uint8_t moving) {
    T_kotuc& d = g.discs[moving];
    putimage(d.left, d.top, d.background, 0);
    const int target = g.cursor_peg;
    g.peg_stacks[target][++g.peg_counts[target]] = moving;
    --g.peg_counts[g.source_peg];
    const std::int16_t x = g.pegs[target][0];
    const std::int16_t y = disc_place_y(g.pegs[target][1], g.peg_counts[target]);
    place_disc_box(d, x, y);
    getimage(d.left, d.top, d.left + d.width, d.top + d.height, d.background);
    d.marked = 1;
    kotuc(x, y, moving, 0, 1, disc_thickness);
    ++discs_moved;
}

void drop(game& g) {
    if (g.cursor_peg == g.source_peg) { // put back where it came from
        beep();
        g.carrying = 0;
        g.discs[top_of(g, g.cursor_peg)].lifted = 0;
        redraw_top(g, g.cursor_peg);
        return;
    }
    const std::uint8_t top_disc =
        g.peg_counts[g.cursor_peg] == 0 ? no_disc : top_of(g, g.cursor_peg);
    set_mark(g, g.cursor_peg, 0);
    const std::uint8_t moving = top_of(g, g.source_peg);
    g.carrying = 0;
    g.discs[moving].lifted = 0;
    if (moving > top_disc) { // refused: it would rest on a smaller disc
        beep();
        g.discs[moving].marked = 1;
        redraw_top(g, g.source_peg);
        g.cursor_peg = g.source_peg;
        return;
    }
    move_disc(g, moving);
}

// The stack counts as built only on the right or the middle peg.
void test_win(game& g) {
    if (g.cursor_peg == 0 || g.peg_counts[g.cursor_peg] != g.level) return;
    g.result = solved;
    g.finished = 1;
    dos::game_won(g.level, g.time_text); // kept from here on, whatever ends the program
    paleta_dole(rgb_paleta.data(), 15, 64);
}

void give_up(game& g) {
    g.finished = 1;
    paleta_dole(rgb_paleta.data(), 15, 64);
    g.result = given_up;
}

int drop_typed_ahead_keys();

// The clock is frozen into base_time while the pause lasts. Without memory for the screen
// under the pause window the window is left out: the dimmed board alone shows the pause, and
// nothing is saved or restored.
void pause(game& g) {
    zisti_cas(g.time_text, g.base_time, 0);
    std::strcpy(g.base_time, g.time_text);
    setcolor(text_colour);
    settextstyle(gothic_font, horizontal_text, 3);
    const unsigned size = imagesize(pause_left, pause_top, pause_right, pause_bottom);
    void* under_window = dos::farcalloc(size, 1);
    if (under_window != nullptr) {
        getimage(pause_left, pause_top, pause_right, pause_bottom, under_window);
        okno(pause_left, pause_top, pause_right, pause_bottom, raised, outlined, clock_face);
        setcolor(text_colour);
        outtextxy(placed_x(texts::pause), texts::pause.y, dos::say(texts::pause.text));
    }
    paleta_dole(rgb_paleta.data(), 10, 32);
    dos::screen_context(host_screen::pause, pause_keys);
    dos::getch();
    offer_game_keys(g);
    if (under_window != nullptr) {
        putimage(pause_left, pause_top, under_window, 0);
        dos::farfree(under_window);
    }
    zisti_cas(g.time_text, g.base_time, 1);
    paleta_hore(rgb_paleta.data(), 10);
    // Keys typed after the one that ended the pause would act the instant the screen is up,
    // as moves made while the board could be studied: they go, as in the countdown, and the
    // loop acts on a kept Esc or p as it would have read it.
    g.kept_key = drop_typed_ahead_keys();
}

// Enter and Space.
void lift_or_drop(game& g) {
    if (g.carrying == 0) {
        lift(g);
    } else {
        drop(g);
        test_win(g);
    }
}

// A tap on a peg's column: the cursor walks there as the arrows walk it, the shorter way round,
// and then the tap does what Enter does.
void tap_peg(game& g, int peg) {
    const int step = (peg - g.cursor_peg + peg_total) % peg_total == 1 ? 1 : -1;
    while (g.cursor_peg != peg) move_cursor(g, step);
    lift_or_drop(g);
}

void extended_key(game& g) {
    while (dos::kbhit() == 0) refresh_clock(g);
    const int scan = dos::getch();
    if (scan == scancode::left) move_cursor(g, 1);
    if (scan == scancode::right) move_cursor(g, -1);
    if (scan >= scancode::tap_peg_first && scan < scancode::tap_peg_first + peg_total)
        tap_peg(g, scan - scancode::tap_peg_first);
}

void act_on(game& g, int key) {
    switch (key) {
    case keycode::esc:
        give_up(g);
        break;
    case keycode::enter:
    case keycode::space:
        lift_or_drop(g);
        break;
    case keycode::pause:
        pause(g);
        break;
    case keycode::extended:
        extended_key(g);
        break;
    default:
        break;
    }
}

void set_up(game& g, std::int16_t level, char* time_text) {
    g.level = level;
    g.time_text = time_text;
    std::memcpy(g.base_time, zero_time, sizeof g.base_time);
    g.cursor_peg = 0;
    g.carrying = 0;
    g.source_peg = 0;
    g.finished = 0;
    g.result = 0;
    std::memcpy(g.pegs, peg_points, sizeof g.pegs);
    std::memcpy(g.disc_sizes, disc_box_sizes, sizeof g.disc_sizes);
    mark_out_peg_columns(g);

    zobraz_BMP("pozadie.tmb", 0, 0, rgb_paleta.data());
    std::memcpy(time_text, g.base_time, sizeof g.base_time);
    init(level, g.pegs, g.discs, g.peg_counts, g.peg_stacks, g.disc_sizes);
    draw_clock_text(time_text);
    dos::begin_game_record(level); // the replay's timeline starts with the fade up
    paleta_hore(rgb_paleta.data(), 20);
}

// Four short beeps a second apart and one long one. Keys typed meanwhile wait in the buffer.
void count_down() {
    dos::screen_context(host_screen::countdown, countdown_keys);
    for (int i = 0; i < 4; ++i) {
        dos::sound(beep_hz);
        dos::delay(200);
        dos::nosound();
        dos::delay(800);
    }
    dos::sound(beep_hz);
    dos::delay(1000);
    dos::nosound();
}

// Keys typed while the countdown beeps (or a pause ends) would act the instant the clock runs,
// as moves that take no time: they are dropped, except that the first Esc or p among them
// still gives up or pauses once the clock runs. That key, or 0. The second code of an extended
// key that ended a pause is not typed ahead: the loop reads it, as it always has.
int drop_typed_ahead_keys() {
    int kept = 0;
    while (dos::key_waiting() != 0) {
        const int code = dos::take_whole_key();
        if (kept == 0 && (code == keycode::esc || code == keycode::pause)) kept = code;
    }
    return kept;
}

} // namespace

int moves_of_last_game() {
    return discs_moved;
}

std::int16_t hra(std::int16_t level, char* time_text) {
    discs_moved = 0;
    game g{};
    set_up(g, level, time_text);
    count_down();
    const int typed_ahead = drop_typed_ahead_keys();
    zisti_cas(time_text, g.base_time, 1);
    std::memcpy(g.shown_time, time_text, sizeof g.shown_time);
    offer_game_keys(g);
    if (typed_ahead != 0) act_on(g, typed_ahead);

    // The loop sleeps between its looks at the clock: its text can change only at the next
    // tenth, taken before the refresh so that a tenth that turns over meanwhile is not missed.
    while (g.finished == 0) {
        const dos::time_of_day next_change = next_clock_change();
        refresh_clock(g);
        if (g.kept_key != 0) {
            act_on(g, std::exchange(g.kept_key, 0));
            continue;
        }
        if (dos::kbhit_until(next_change) == 0) continue;
        act_on(g, dos::getch());
    }
    dos::screen_context(host_screen::none);
    dos::end_game_record(g.result == solved, time_text);
    destruct(level, g.discs);
    return g.result;
}
