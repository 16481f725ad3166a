// The page's key names as the PC BIOS would report the keys: the extended keys by their scan
// codes, typed characters (UTF-8, as the browser gives them) by the codes of host/letters.h,
// the one folding of letters with diacritics that every host shares.
#include <array>
#include <string>

#include "host/letters.h"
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
    // One typed character: its code, or its plain letter.
    const std::string text(name);
    const char* at = text.c_str();
    const char32_t code_point = next_code_point(&at);
    if (!text.empty() && *at == '\0') {
        const char c = plain_letter(code_point);
        if (c == 0) return false;
        *key = plain_key(static_cast<unsigned char>(c));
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
    if (key.scan >= scancode::f1 && key.scan < scancode::f1 + 10) {
        std::string name = "F";
        name += std::to_string(key.scan - scancode::f1 + 1);
        return name;
    }
    for (const named_key& k : named_keys)
        if (k.key.extended && k.key.scan == key.scan) return std::string(k.name);
    return {};
}
