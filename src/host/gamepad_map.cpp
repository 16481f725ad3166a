// The gamepad's meaning on each screen: each button stands for a role, and the screen's own
// hint says which key has that role there. No letter of the program's is named here.
#include "host/gamepad_map.h"

namespace {

constexpr int min_level = 1;
constexpr int max_level = 8;

// The key of `role` on this screen into keys[count]; the new count.
int add_role(const host_screen_context& context, key_role role, int value, host_key keys[2],
             int count) {
    return host_key_of_role(context, role, value, &keys[count]) ? count + 1 : count;
}

int one_role(const host_screen_context& context, key_role role, host_key keys[2]) {
    return add_role(context, role, 0, keys, 0);
}

// The difficulty next to the one shown, kept within 1..8.
int next_level(int level, pad_button shoulder) {
    const int next = level + (shoulder == pad_button::right_shoulder ? 1 : -1);
    return next < min_level ? min_level : next > max_level ? max_level : next;
}

bool is_shoulder(pad_button button) {
    return button == pad_button::left_shoulder || button == pad_button::right_shoulder;
}

// In a game and its countdown, and in a pause, whose any key goes on.
key_role game_role(pad_button button) {
    switch (button) {
    case pad_button::left:
        return key_role::cursor_left;
    case pad_button::right:
        return key_role::cursor_right;
    case pad_button::a:
        return key_role::lift_or_put;
    case pad_button::b:
        return key_role::give_up;
    case pad_button::start:
        return key_role::pause;
    default:
        return key_role::other;
    }
}

int menu_keys(const host_screen_context& context, pad_button button, host_key keys[2]) {
    if (is_shoulder(button)) {
        const int count = add_role(context, key_role::change_level, 0, keys, 0);
        if (count == 0) return 0;
        return add_role(context, key_role::level, next_level(context.level, button), keys, count);
    }
    switch (button) {
    case pad_button::a:
        return one_role(context, key_role::start_game, keys);
    case pad_button::y:
        return one_role(context, key_role::show_table, keys);
    case pad_button::b:
        return one_role(context, key_role::quit, keys);
    default:
        return 0;
    }
}

// Watching a replay: Start pauses and goes on, B stops, the shoulders change the pace.
key_role watch_role(pad_button button) {
    switch (button) {
    case pad_button::start:
        return key_role::pause;
    case pad_button::b:
        return key_role::stop;
    case pad_button::left_shoulder:
        return key_role::slower;
    case pad_button::right_shoulder:
        return key_role::faster;
    default:
        return key_role::other;
    }
}

int level_keys(const host_screen_context& context, pad_button button, host_key keys[2]) {
    if (is_shoulder(button))
        return add_role(context, key_role::level, next_level(context.level, button), keys, 0);
    if (button == pad_button::a) return add_role(context, key_role::level, context.level, keys, 0);
    return 0;
}

} // namespace

int keys_for_pad_button(const host_screen_context& context, pad_button button, host_key keys[2]) {
    switch (context.screen) {
    case host_screen::game:
    case host_screen::countdown:
        return one_role(context, game_role(button), keys);
    case host_screen::pause: // any key goes on; the game's own buttons give their keys
        if (game_role(button) == key_role::other) return 0;
        if (host_key_of_role(context, key_role::next, 0, keys)) return 1;
        return 0;
    case host_screen::menu:
        return menu_keys(context, button, keys);
    case host_screen::level:
        return level_keys(context, button, keys);
    case host_screen::intro:
    case host_screen::table:
        if (button == pad_button::a || button == pad_button::start)
            return one_role(
                context, context.screen == host_screen::intro ? key_role::next : key_role::confirm,
                keys);
        return button == pad_button::b ? one_role(context, key_role::back, keys) : 0;
    case host_screen::name_entry:
        return button == pad_button::a ? one_role(context, key_role::confirm, keys) : 0;
    case host_screen::watch:
        return watch_role(button) == key_role::other ? 0
                                                     : one_role(context, watch_role(button), keys);
    case host_screen::none:
        return 0;
    }
    return 0;
}
