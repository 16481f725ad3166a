// One folding of typed letters for every host (see letters.h).
#include "host/letters.h"

#include <string_view>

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

} // namespace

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
