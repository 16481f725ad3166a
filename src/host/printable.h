// Text from outside (a command line, a path, a file name) made safe to show on a terminal:
// control characters and the byte 127 become escapes, so that a name cannot move the cursor,
// change colours or hide what is written after it.
#pragma once

#include <string>

inline std::string printable(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f && c != '\\') {
            shown += c;
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
        }
    }
    return shown;
}
