// SDL key presses and typed text as the PC BIOS would report them: the extended keys by their
// scan codes, letters with diacritics folded to their plain letter.
#include "host/sdl/keyboard.h"

#include <string_view>

#include "host/key_buffer.h"
#include "host/letters.h"

namespace {

// Translates an SDL key press into a host_key by its scancode, through constant tables that pair
// the two. key_from_keysym computes F1 to F10, then has look_up search the fixed table, and the
// keypad table only while Num Lock is off. A false result leaves the caller's key unwritten. No
// state is kept between calls.
struct scan_entry {
    SDL_Scancode scancode;
    host_key key;
};

// These match whatever Num Lock says, so keypad Enter belongs here and not in keypad_keys.
constexpr scan_entry fixed_keys[] = {
    {SDL_SCANCODE_ESCAPE, plain_key(keycode::esc)},
    {SDL_SCANCODE_RETURN, plain_key(keycode::enter)},
    {SDL_SCANCODE_RETURN2, plain_key(keycode::enter)},
    {SDL_SCANCODE_KP_ENTER, plain_key(keycode::enter)},
    {SDL_SCANCODE_BACKSPACE, plain_key(keycode::backspace)},
    {SDL_SCANCODE_TAB, plain_key(keycode::tab)},
    {SDL_SCANCODE_UP, extended_key(scancode::up)},
    {SDL_SCANCODE_DOWN, extended_key(scancode::down)},
    {SDL_SCANCODE_LEFT, extended_key(scancode::left)},
    {SDL_SCANCODE_RIGHT, extended_key(scancode::right)},
    {SDL_SCANCODE_HOME, extended_key(scancode::home)},
    {SDL_SCANCODE_END, extended_key(scancode::end)},
    {SDL_SCANCODE_PAGEUP, extended_key(scancode::pgup)},
    {SDL_SCANCODE_PAGEDOWN, extended_key(scancode::pgdn)},
    {SDL_SCANCODE_INSERT, extended_key(scancode::ins)},
    {SDL_SCANCODE_DELETE, extended_key(scancode::del)},
    {SDL_SCANCODE_F11, extended_key(scancode::f11)},
    {SDL_SCANCODE_F12, extended_key(scancode::f12)},
};

// With Num Lock on these keys type digits and a point, which arrive as text.
constexpr scan_entry keypad_keys[] = {
    {SDL_SCANCODE_KP_8, extended_key(scancode::up)},
    {SDL_SCANCODE_KP_2, extended_key(scancode::down)},
    {SDL_SCANCODE_KP_4, extended_key(scancode::left)},
    {SDL_SCANCODE_KP_6, extended_key(scancode::right)},
    {SDL_SCANCODE_KP_7, extended_key(scancode::home)},
    {SDL_SCANCODE_KP_1, extended_key(scancode::end)},
    {SDL_SCANCODE_KP_9, extended_key(scancode::pgup)},
    {SDL_SCANCODE_KP_3, extended_key(scancode::pgdn)},
    {SDL_SCANCODE_KP_0, extended_key(scancode::ins)},
    {SDL_SCANCODE_KP_PERIOD, extended_key(scancode::del)},
};

// A template because the two tables differ in length: taken by reference, each array keeps its
// size for the range loop.
template <typename Table> bool look_up(const Table& table, SDL_Scancode scancode, host_key* key) {
    for (const scan_entry& entry : table) {
        if (entry.scancode == scancode) {
            *key = entry.key;
            return true;
        }
    }
    return false;
}

} // namespace

// Num Lock is the only modifier read, so Shift+Up gives the same key as Up.
bool key_from_keysym(const SDL_Keysym& keysym, host_key* key) {
    const SDL_Scancode sc = keysym.scancode;
    // SDL numbers F1 to F10 consecutively, so the offset carries over: F3 gives scancode::f1 + 2.
    // F11 and F12 have their own entries in fixed_keys.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        *key = extended_key(scancode::f1 + (sc - SDL_SCANCODE_F1));
        return true;
    }
    if (look_up(fixed_keys, sc, key)) return true;
    // With Num Lock on, keypad 8 falls through to false; with it off, it becomes the up arrow.
    if ((keysym.mod & KMOD_NUM) == 0) return look_up(keypad_keys, sc, key);
    return false;
}
