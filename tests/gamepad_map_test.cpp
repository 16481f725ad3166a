// The gamepad's buttons as keys on each screen, from the screen's hint alone: by role.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gamepad_map.h"

namespace {

// Screens whose keys are other than the program's own, so that a map that named a key of the
// program's instead of asking for the role would show: every key is a letter here.
constexpr host_screen_key game_keys[] = {
    {plain_key('a'), key_role::cursor_left}, {plain_key('b'), key_role::cursor_right},
    {plain_key('c'), key_role::lift_or_put}, {plain_key('d'), key_role::lift_or_put},
    {plain_key('e'), key_role::pause},       {plain_key('f'), key_role::give_up}};
constexpr host_screen_key pause_keys[] = {{plain_key('g'), key_role::next}};
constexpr host_screen_key menu_keys[] = {
    {plain_key('h'), key_role::start_game},   {plain_key('i'), key_role::show_table},
    {plain_key('j'), key_role::change_level}, {plain_key('k'), key_role::quit},
    {plain_key('l'), key_role::quit},         {plain_key('1'), key_role::level, 1},
    {plain_key('3'), key_role::level, 3},     {plain_key('4'), key_role::level, 4},
    {plain_key('5'), key_role::level, 5},     {plain_key('8'), key_role::level, 8}};
constexpr host_screen_key intro_keys[] = {{plain_key('m'), key_role::next},
                                          {plain_key('n'), key_role::back}};
constexpr host_screen_key name_keys[] = {{plain_key('o'), key_role::confirm},
                                         {plain_key('p'), key_role::erase}};
constexpr host_screen_key table_keys[] = {{plain_key('q'), key_role::confirm},
                                          {plain_key('r'), key_role::back}};
constexpr host_screen_key watch_keys[] = {{plain_key('s'), key_role::stop},
                                          {plain_key('t'), key_role::pause},
                                          {plain_key('u'), key_role::slower},
                                          {plain_key('v'), key_role::faster}};

host_screen_context context_of(host_screen screen, int level) {
    const auto with = [&](const host_screen_key* keys, int count) {
        return host_screen_context{screen, keys, count, level};
    };
    switch (screen) {
    case host_screen::game:
    case host_screen::countdown:
        return with(game_keys, 6);
    case host_screen::pause:
        return with(pause_keys, 1);
    case host_screen::menu:
    case host_screen::level:
        return with(menu_keys, 10);
    case host_screen::intro:
        return with(intro_keys, 2);
    case host_screen::name_entry:
        return with(name_keys, 2);
    case host_screen::table:
        return with(table_keys, 2);
    case host_screen::watch:
        return with(watch_keys, 4);
    default:
        return with(nullptr, 0);
    }
}

std::string keys_as_text(host_screen screen, int level, pad_button button) {
    host_key keys[2] = {};
    const int count = keys_for_pad_button(context_of(screen, level), button, keys);
    std::string text;
    for (int k = 0; k < count; ++k) text += static_cast<char>(keys[k].code);
    return text;
}

// Each button asks the screen for the key of its role: a, b, c... are what these screens gave.
TEST(GamepadMap, EachButtonGivesTheKeyOfItsRoleOnTheScreen) {
    struct pad_case {
        host_screen screen;
        int level;
        pad_button button;
        const char* keys;
    };
    using enum pad_button;
    const pad_case cases[] = {
        {host_screen::game, 0, left, "a"},
        {host_screen::game, 0, right, "b"},
        {host_screen::game, 0, a, "c"},
        {host_screen::game, 0, b, "f"},
        {host_screen::game, 0, start, "e"},
        {host_screen::game, 0, y, ""},
        {host_screen::game, 0, up, ""},
        {host_screen::countdown, 0, a, "c"}, // waits in the buffer like a key
        {host_screen::pause, 0, start, "g"}, // any of the game's buttons goes on
        {host_screen::pause, 0, a, "g"},
        {host_screen::pause, 0, y, ""},
        {host_screen::menu, 4, a, "h"},
        {host_screen::menu, 4, y, "i"},
        {host_screen::menu, 4, b, "k"},
        {host_screen::menu, 4, right_shoulder, "j5"},
        {host_screen::menu, 4, left_shoulder, "j3"},
        {host_screen::menu, 8, right_shoulder, "j8"},
        {host_screen::menu, 1, left_shoulder, "j1"},
        {host_screen::menu, 4, start, ""},
        {host_screen::level, 4, right_shoulder, "5"},
        {host_screen::level, 1, left_shoulder, "1"},
        {host_screen::level, 4, a, "4"},
        {host_screen::level, 6, a, ""}, // no key for 6 on this screen
        {host_screen::level, 4, b, ""}, // the prompt cannot be left without a digit
        {host_screen::intro, 0, a, "m"},
        {host_screen::intro, 0, b, "n"},
        {host_screen::table, 0, a, "q"},
        {host_screen::table, 0, b, "r"},
        {host_screen::name_entry, 0, a, "o"},
        {host_screen::name_entry, 0, b, ""},
        {host_screen::watch, 0, start, "t"},
        {host_screen::watch, 0, b, "s"},
        {host_screen::watch, 0, left_shoulder, "u"},
        {host_screen::watch, 0, right_shoulder, "v"},
        {host_screen::watch, 0, a, ""}, // the game's buttons are not the watcher's
        {host_screen::watch, 0, left, ""},
        {host_screen::none, 0, a, ""},
    };
    for (const pad_case& c : cases)
        EXPECT_EQ(keys_as_text(c.screen, c.level, c.button), c.keys)
            << static_cast<int>(c.screen) << " " << static_cast<int>(c.button);
}

} // namespace
