// SDL key presses and typed text as the PC BIOS would report them: the extended keys by their
// scan codes, letters with diacritics folded to their plain letter.
#include "host/sdl/keyboard.h"

#include <string_view>

#include "host/key_buffer.h"

namespace {

// U+00C0..U+017F (Latin-1 letters and Latin Extended-A) by their plain letters; '.' marks a
// sign or a letter of its own (Æ, ß, Þ, Œ, ...) that has no plain form and is dropped.
constexpr std::string_view latin_plain = "AAAAAA.CEEEEIIII"  // U+00C0
                                         "DNOOOOO.OUUUUY.."  // U+00D0
                                         "aaaaaa.ceeeeiiii"  // U+00E0
                                         "dnooooo.ouuuuy.y"  // U+00F0
                                         "AaAaAaCcCcCcCcDd"  // U+0100
                                         "DdEeEeEeEeEeGgGg"  // U+0110
                                         "GgGgHhHhIiIiIiIi"  // U+0120
                                         "Ii..JjKk.LlLlLlL"  // U+0130
                                         "lLlNnNnNn...OoOo"  // U+0140
                                         "Oo..RrRrRrSsSsSs"  // U+0150
                                         "SsTtTtTtUuUuUuUu"  // U+0160
                                         "UuUuWwYyYZzZzZz."; // U+0170
constexpr char32_t latin_first = 0xC0;
static_assert(latin_plain.size() == 0x180 - latin_first);

struct scan_entry {
    SDL_Scancode scancode;
    host_key key;
};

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

bool key_from_keysym(const SDL_Keysym& keysym, host_key* key) {
    const SDL_Scancode sc = keysym.scancode;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        *key = extended_key(scancode::f1 + (sc - SDL_SCANCODE_F1));
        return true;
    }
    if (look_up(fixed_keys, sc, key)) return true;
    if ((keysym.mod & KMOD_NUM) == 0) return look_up(keypad_keys, sc, key);
    return false;
}

char plain_letter(char32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<char>(code_point);
    if (code_point < latin_first || code_point >= latin_first + latin_plain.size()) return 0;
    const char c = latin_plain[code_point - latin_first];
    return c == '.' ? 0 : c;
}

char32_t next_code_point(const char** text) {
    const auto* s = reinterpret_cast<const unsigned char*>(*text);
    constexpr char32_t malformed = 0xFFFD;
    int length = 0;
    char32_t value = 0;
    if (s[0] < 0x80) {
        length = 1;
        value = s[0];
    } else if (s[0] >= 0xC0 && s[0] < 0xE0) {
        length = 2;
        value = s[0] & 0x1F;
    } else if (s[0] >= 0xE0 && s[0] < 0xF0) {
        length = 3;
        value = s[0] & 0x0F;
    } else if (s[0] >= 0xF0 && s[0] < 0xF8) {
        length = 4;
        value = s[0] & 0x07;
    } else {
        *text += 1; // a continuation byte out of place, or no UTF-8 lead byte at all
        return malformed;
    }
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) { // also stops at the terminating zero
            *text += i;
            return malformed;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    *text += length;
    return value;
}
