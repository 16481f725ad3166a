// The page's key names as the PC BIOS would report the keys: the extended keys by their scan
// codes, printable characters by their codes. The page folds letters with diacritics to their
// plain letters before it names them.
#include <array>
#include <string>

#include "host/web/web_host.h"

namespace {

struct named_key {
    std::string_view name;
    host_key key;
};

constexpr std::array named_keys = {
    named_key{"Escape", plain_key(keycode::esc)},
    named_key{"Enter", plain_key(keycode::enter)},
    named_key{"Backspace", plain_key(keycode::backspace)},
    named_key{"Tab", plain_key(keycode::tab)},
    named_key{"ArrowUp", extended_key(scancode::up)},
    named_key{"ArrowDown", extended_key(scancode::down)},
    named_key{"ArrowLeft", extended_key(scancode::left)},
    named_key{"ArrowRight", extended_key(scancode::right)},
    named_key{"Home", extended_key(scancode::home)},
    named_key{"End", extended_key(scancode::end)},
    named_key{"PageUp", extended_key(scancode::pgup)},
    named_key{"PageDown", extended_key(scancode::pgdn)},
    named_key{"Insert", extended_key(scancode::ins)},
    named_key{"Delete", extended_key(scancode::del)},
    named_key{"F11", extended_key(scancode::f11)},
    named_key{"F12", extended_key(scancode::f12)},
    // No key event is named so: these come only from taps on the pegs' columns.
    named_key{"TapPeg0", extended_key(scancode::tap_peg_first)},
    named_key{"TapPeg1", extended_key(scancode::tap_peg_first + 1)},
    named_key{"TapPeg2", extended_key(scancode::tap_peg_first + 2)},
};

} // namespace

bool web_key_from_name(std::string_view name, host_key* key) {
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (c < 32 || c > 126) return false;
        *key = plain_key(c);
        return true;
    }
    // F1..F10 are scan codes 59..68.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char d : name.substr(1)) {
            if (d < '0' || d > '9') return false;
            n = n * 10 + (d - '0');
        }
        if (n >= 1 && n <= 10) {
            *key = extended_key(scancode::f1 + n - 1);
            return true;
        }
    }
    for (const named_key& k : named_keys) {
        if (k.name == name) {
            *key = k.key;
            return true;
        }
    }
    return false;
}

std::string web_key_name(host_key key) {
    if (!key.extended) {
        for (const named_key& k : named_keys)
            if (!k.key.extended && k.key.code == key.code) return std::string(k.name);
        if (key.code >= 32 && key.code <= 126) return std::string(1, static_cast<char>(key.code));
        return {};
    }
    if (key.scan >= scancode::f1 && key.scan < scancode::f1 + 10)
        return "F" + std::to_string(key.scan - scancode::f1 + 1);
    for (const named_key& k : named_keys)
        if (k.key.extended && k.key.scan == key.scan) return std::string(k.name);
    return {};
}
