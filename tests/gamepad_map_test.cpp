// The gamepad's buttons as keys on each screen, from the screen's hint alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gamepad_map.h"

namespace {

// Keys written as text: a plain key as its character ("\r" Enter, "\x1b" Esc), an arrow as
// "<" or ">".
std::string keys_as_text(host_screen screen, int level, pad_button button) {
    const host_screen_context context{screen, nullptr, 0, level};
    host_key keys[2] = {};
    const int count = keys_for_pad_button(context, button, keys);
    std::string text;
    for (int k = 0; k < count; ++k) {
        if (!keys[k].extended)
            text += static_cast<char>(keys[k].code);
        else
            text += keys[k].scan == scancode::left    ? '<'
                    : keys[k].scan == scancode::right ? '>'
                                                      : '?';
    }
    return text;
}

TEST(GamepadMap, EachScreenTakesItsButtons) {
    struct pad_case {
        host_screen screen;
        int level;
        pad_button button;
        const char* keys;
    };
    using enum pad_button;
    const pad_case cases[] = {
        {host_screen::game, 0, left, "<"},
        {host_screen::game, 0, right, ">"},
        {host_screen::game, 0, a, "\r"},
        {host_screen::game, 0, b, "\x1b"},
        {host_screen::game, 0, start, "p"},
        {host_screen::game, 0, y, ""},
        {host_screen::game, 0, up, ""},
        {host_screen::countdown, 0, a, "\r"}, // waits in the buffer like a key
        {host_screen::pause, 0, start, "p"},  // any key goes on
        {host_screen::pause, 0, a, "\r"},
        {host_screen::menu, 4, a, "S"},
        {host_screen::menu, 4, y, "T"},
        {host_screen::menu, 4, b, "\x1b"},
        {host_screen::menu, 4, right_shoulder, "Z5"},
        {host_screen::menu, 4, left_shoulder, "Z3"},
        {host_screen::menu, 8, right_shoulder, "Z8"},
        {host_screen::menu, 1, left_shoulder, "Z1"},
        {host_screen::menu, 4, start, ""},
        {host_screen::level, 4, right_shoulder, "5"},
        {host_screen::level, 1, left_shoulder, "1"},
        {host_screen::level, 6, a, "6"},
        {host_screen::level, 6, b, ""}, // the prompt cannot be left without a digit
        {host_screen::intro, 0, a, " "},
        {host_screen::intro, 0, b, "\x1b"},
        {host_screen::table, 0, a, "\r"},
        {host_screen::table, 0, b, "\x1b"},
        {host_screen::name_entry, 0, a, "\r"},
        {host_screen::name_entry, 0, b, ""},
        {host_screen::none, 0, a, ""},
    };
    for (const pad_case& c : cases)
        EXPECT_EQ(keys_as_text(c.screen, c.level, c.button), c.keys)
            << static_cast<int>(c.screen) << " " << static_cast<int>(c.button);
}

} // namespace
