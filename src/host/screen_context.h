// The screens of the program that wait for keys: the vocabulary of the hint the console gives
// its host (host_set_screen_context in host.h).
#pragma once

#include <cstdint>

#include "host/keys.h"

enum class host_screen : std::uint8_t {
    none,       // nothing waits for keys (start-up, a fade, the end)
    intro,      // an intro picture: any key goes on, Esc skips the rest
    menu,       // the main menu
    level,      // the menu's difficulty prompt, a digit 1..8
    countdown,  // the beeps before a game's clock starts
    game,       // a running game
    pause,      // a paused game: any key goes on
    name_entry, // typing a name into the score table
    table,      // the score table, waiting to be closed
    watch,      // a replay being watched: the watcher's keys stop it, pause it, change its pace
};

// The screens by name, in the order above: what a page and a timing log call them.
inline constexpr const char* host_screen_names[] = {
    "none", "intro", "menu", "level", "countdown", "game", "pause", "name_entry", "table", "watch",
};
static_assert(sizeof host_screen_names / sizeof host_screen_names[0] ==
              static_cast<int>(host_screen::watch) + 1);

inline const char* host_screen_name(host_screen screen) {
    return host_screen_names[static_cast<int>(screen)];
}
// A strip of the frame, the whole height between columns `left` and `right` (inclusive, in the
// 640-wide frame's coordinates), that stands for a key: a host with a pointer (a tap, a mouse
// click) that lands in it delivers `key` to the key buffer as if it had been typed. The keys of
// regions are ones no keyboard gives (see host/keys.h), so a keyboard player never meets them.
// Regions do not overlap; a point in none of them gives nothing.
struct host_pointer_region {
    std::int16_t left, right;
    host_key key;
};

// What a key does on the screen that takes it: a host that offers controls of its own (a
// gamepad's buttons, a page's touch buttons) asks the screen for the key of a role and never
// names a key itself.
enum class key_role : std::uint8_t {
    other,        // a key with no role a control needs
    next,         // an intro picture: the next one; a pause: go on
    back,         // an intro picture: straight to the menu; the table: back to the menu
    start_game,   // the menu
    show_table,   // the menu
    change_level, // the menu: ask for a difficulty, which a key of role `level` then gives
    quit,         // the menu
    level,        // the menu's difficulty prompt: the difficulty `value` (1..8)
    cursor_left,  // a game (and its countdown): the cursor to the next peg leftwards
    cursor_right,
    lift_or_put,
    pause, // a game and its countdown; a replay watched: pause and go on
    give_up,
    erase,   // the name entry: the last letter
    confirm, // the name entry: the name is done; the table: close it
    stop,    // a replay watched: stop watching
    slower,  // a replay watched: half the pace (down to a quarter)
    faster,  // a replay watched: twice the pace (up to sixteen times)
};

// The roles by name, in the order above: what a page calls them.
inline constexpr const char* key_role_names[] = {
    "other",   "next",  "back",        "start_game",   "show_table",  "change_level",
    "quit",    "level", "cursor_left", "cursor_right", "lift_or_put", "pause",
    "give_up", "erase", "confirm",     "stop",         "slower",      "faster",
};
static_assert(sizeof key_role_names / sizeof key_role_names[0] ==
              static_cast<int>(key_role::faster) + 1);

struct host_screen_key {
    host_key key;
    key_role role = key_role::other;
    std::int8_t value = 0; // the difficulty of a `level` key
};

struct host_screen_context {
    host_screen screen;
    const host_screen_key* keys; // the keys the screen acts on (a name entry also takes text)
    int key_count;
    int level = 0; // the difficulty the menu shows (menu and its prompt), 0 on other screens
    // Where a pointer stands for a key on this screen (a running game's peg columns); none on
    // most screens. Valid as long as `keys`.
    const host_pointer_region* regions = nullptr;
    int region_count = 0;
};

// The key of the region that frame column x falls in; false when it falls in none.
inline bool host_pointer_key(const host_screen_context& context, int x, host_key* key) {
    for (int i = 0; i < context.region_count; ++i) {
        const host_pointer_region& region = context.regions[i];
        if (x >= region.left && x <= region.right) {
            *key = region.key;
            return true;
        }
    }
    return false;
}

// The first key of the screen with that role (and, for `level`, that difficulty); false when the
// screen has none.
inline bool host_key_of_role(const host_screen_context& context, key_role role, int value,
                             host_key* key) {
    for (int i = 0; i < context.key_count; ++i) {
        const host_screen_key& k = context.keys[i];
        if (k.role == role && (role != key_role::level || k.value == value)) {
            *key = k.key;
            return true;
        }
    }
    return false;
}
