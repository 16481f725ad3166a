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
};
struct host_screen_context {
    host_screen screen;
    const host_key* keys; // the keys the screen acts on (a name entry also takes typed text)
    int key_count;
    int level = 0; // the difficulty the menu shows (menu and its prompt), 0 on other screens
};
