// The gamepad's meaning on each screen, as keys.
#include "host/gamepad_map.h"

namespace {

constexpr int min_level = 1;
constexpr int max_level = 8;

int one(host_key key, host_key keys[2]) {
    keys[0] = key;
    return 1;
}

// The difficulty next to the one shown, kept within 1..8.
char next_level_digit(int level, pad_button shoulder) {
    int next = level + (shoulder == pad_button::right_shoulder ? 1 : -1);
    if (next < min_level) next = min_level;
    if (next > max_level) next = max_level;
    return static_cast<char>('0' + next);
}

bool is_shoulder(pad_button button) {
    return button == pad_button::left_shoulder || button == pad_button::right_shoulder;
}

int game_keys(pad_button button, host_key keys[2]) {
    switch (button) {
    case pad_button::left:
        return one(extended_key(scancode::left), keys);
    case pad_button::right:
        return one(extended_key(scancode::right), keys);
    case pad_button::a:
        return one(plain_key(keycode::enter), keys);
    case pad_button::b:
        return one(plain_key(keycode::esc), keys);
    case pad_button::start:
        return one(plain_key(keycode::pause), keys);
    default:
        return 0;
    }
}

int menu_keys(const host_screen_context& context, pad_button button, host_key keys[2]) {
    if (is_shoulder(button)) {
        keys[0] = plain_key('Z');
        keys[1] = plain_key(next_level_digit(context.level, button));
        return 2;
    }
    switch (button) {
    case pad_button::a:
        return one(plain_key('S'), keys);
    case pad_button::y:
        return one(plain_key('T'), keys);
    case pad_button::b:
        return one(plain_key(keycode::esc), keys);
    default:
        return 0;
    }
}

int level_keys(const host_screen_context& context, pad_button button, host_key keys[2]) {
    if (is_shoulder(button)) return one(plain_key(next_level_digit(context.level, button)), keys);
    if (button == pad_button::a && context.level >= min_level && context.level <= max_level)
        return one(plain_key('0' + context.level), keys);
    return 0;
}

} // namespace

int keys_for_pad_button(const host_screen_context& context, pad_button button, host_key keys[2]) {
    switch (context.screen) {
    case host_screen::game:
    case host_screen::countdown:
    case host_screen::pause:
        return game_keys(button, keys);
    case host_screen::menu:
        return menu_keys(context, button, keys);
    case host_screen::level:
        return level_keys(context, button, keys);
    case host_screen::intro:
        if (button == pad_button::a || button == pad_button::start)
            return one(plain_key(keycode::space), keys);
        return button == pad_button::b ? one(plain_key(keycode::esc), keys) : 0;
    case host_screen::table:
        if (button == pad_button::a) return one(plain_key(keycode::enter), keys);
        return button == pad_button::b ? one(plain_key(keycode::esc), keys) : 0;
    case host_screen::name_entry:
        return button == pad_button::a ? one(plain_key(keycode::enter), keys) : 0;
    case host_screen::none:
        return 0;
    }
    return 0;
}
