// The script parser: a pure function of the text.
#include "host/script/script.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "host/key_buffer.h"

namespace {

struct named_key {
    std::string_view name;
    host_key key;
};

// Names match in any case, and the first match wins. The array size must follow the entries: a
// size too large leaves entries with empty names. F1 to F10 are counted up from one scan code,
// while F11 and F12 have their own.
constexpr std::array<named_key, 27> named_keys = {{
    {"Esc", plain_key(keycode::esc)},         {"Enter", plain_key(keycode::enter)},
    {"Space", plain_key(keycode::space)},     {"Backspace", plain_key(keycode::backspace)},
    {"Tab", plain_key(keycode::tab)},         {"Up", extended_key(scancode::up)},
    {"Down", extended_key(scancode::down)},   {"Left", extended_key(scancode::left)},
    {"Right", extended_key(scancode::right)}, {"Home", extended_key(scancode::home)},
    {"End", extended_key(scancode::end)},     {"PgUp", extended_key(scancode::pgup)},
    {"PgDn", extended_key(scancode::pgdn)},   {"Ins", extended_key(scancode::ins)},
    {"Del", extended_key(scancode::del)},     {"F1", extended_key(scancode::f1 + 0)},
    {"F2", extended_key(scancode::f1 + 1)},   {"F3", extended_key(scancode::f1 + 2)},
    {"F4", extended_key(scancode::f1 + 3)},   {"F5", extended_key(scancode::f1 + 4)},
    {"F6", extended_key(scancode::f1 + 5)},   {"F7", extended_key(scancode::f1 + 6)},
    {"F8", extended_key(scancode::f1 + 7)},   {"F9", extended_key(scancode::f1 + 8)},
    {"F10", extended_key(scancode::f1 + 9)},  {"F11", extended_key(scancode::f11)},
    {"F12", extended_key(scancode::f12)},
}};

// Far beyond any run, and far below where adding waits could overflow.
constexpr std::uint64_t max_script_ms = 1ull << 48;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_printable(char c) {
    return c >= 32 && c <= 126;
}

// The result is a view into the same text, so it lives only as long as that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char, which a byte above 127 can
        // be.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A decimal number of at most `max`; nullopt for anything else (signs, blanks, overflow).
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value never exceeds max before it is multiplied again, and
        // with the limits used here it cannot overflow. With max 255, "256" goes 2, 25, 256 and is
        // refused; "007" gives 7.
        if (value > max) return std::nullopt;
    }
    return value;
}

// HH:MM:SS.CC, two digits each.
std::optional<host_time> parse_clock(std::string_view text) {
    // The length is tested first, so the fixed positions below exist. Each pair must then be two
    // digits in range: "23:59:59.99" passes, "24:00:00.00" does not.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') {
        return std::nullopt;
    }
    const auto hour = parse_number(text.substr(0, 2), 23);
    const auto minute = parse_number(text.substr(3, 2), 59);
    const auto second = parse_number(text.substr(6, 2), 59);
    const auto hundredths = parse_number(text.substr(9, 2), 99);
    if (!hour || !minute || !second || !hundredths) return std::nullopt;
    return host_time{static_cast<int>(*hour), static_cast<int>(*minute), static_cast<int>(*second),
                     static_cast<int>(*hundredths)};
}

// For messages: bytes that are not printable ASCII show as '?'.
std::string quoted(std::string_view text) {
    // Starts as quotes throughout, two longer than the text; the transform then overwrites all but
    // the first and last.
    std::string q(text.size() + 2, '\'');
    std::transform(text.begin(), text.end(), q.begin() + 1,
                   [](char c) { return is_printable(c) ? c : '?'; });
    return q;
}

// Parses one non-blank, non-comment line into `out`; returns an error message or "".
std::string parse_line(std::string_view line, bool& timed_yet, script& out) {
    // Only a space ends the command word. A tab after it stays part of the word, which then
    // matches no command.
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    // Everything after the first space, as written (type and key need it unchanged).
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    const bool has_argument = space != std::string_view::npos;

    if (word == "clock") {
        // A shot does not set timed_yet, so a clock may still follow one; a second clock before
        // any timed command replaces the first.
        if (timed_yet) return "clock is allowed only before the first wait, key or type";
        const auto clock = parse_clock(trim(rest));
        if (!clock) return "clock needs a time HH:MM:SS.CC, got " + quoted(trim(rest));
        out.clock = *clock;
        return "";
    }
    if (word == "wait") {
        const auto ms = parse_number(trim(rest), max_script_ms);
        if (!ms) return "wait needs a number of milliseconds, got " + quoted(trim(rest));
        // Both terms are at most 2^48, so the sum cannot wrap before it is compared.
        if (out.end + *ms > max_script_ms) return "the script runs too long";
        out.end += *ms;
        timed_yet = true;
        return "";
    }
    if (word == "key") {
        timed_yet = true;
        // A single character stands for itself, the blank included.
        if (rest.size() == 1 && is_printable(rest[0])) {
            // Tested before trimming, so `key` followed by exactly two spaces gives the space key;
            // with one space or three it has no name and is an error.
            out.keys.push_back({out.end, plain_key(static_cast<unsigned char>(rest[0]))});
            return "";
        }
        const std::string_view name = trim(rest);
        if (name.empty()) return "key needs a key name";
        const auto key = parse_key_name(name);
        if (!key) return "unknown key " + quoted(name);
        out.keys.push_back({out.end, *key});
        return "";
    }
    if (word == "type") {
        if (!has_argument) return "type needs text after a space";
        timed_yet = true;
        for (char c : rest) {
            // Keys already added from this line do no harm: parse_script drops the whole script on
            // an error.
            if (!is_printable(c)) return "type takes printable ASCII characters only";
            out.keys.push_back({out.end, plain_key(static_cast<unsigned char>(c))});
        }
        return "";
    }
    if (word == "tap") {
        timed_yet = true;
        const auto x = parse_number(trim(rest), host_screen_width - 1);
        if (!x) return "tap needs a column 0..639, got " + quoted(trim(rest));
        // The empty key is a placeholder. A tap_x of 0 or more marks the tap, and the scripted
        // host looks up the key in the screen's regions on arrival.
        out.keys.push_back({out.end, host_key{}, static_cast<int>(*x)});
        return "";
    }
    if (word == "shot") {
        const std::string_view file = trim(rest);
        if (file.empty()) return "shot needs a file name";
        // The key count fixes the shot's place among keys at the same time. After `key a`, `shot
        // x.png`, `key b` it is 1, so the host delivers a (order 0), takes the shot, then delivers
        // b (order 1).
        out.shots.push_back({out.end, std::string(file), out.keys.size()});
        return "";
    }
    return "unknown command " + quoted(word);
}

} // namespace

std::optional<host_key> parse_key_name(std::string_view name) {
    // A single character comes before the code form, so `key 5` is the character 5 and `key code
    // 5` is the code 5.
    if (name.size() == 1 && is_printable(name[0])) {
        return plain_key(static_cast<unsigned char>(name[0]));
    }
    for (const named_key& k : named_keys) {
        if (equal_ignoring_case(k.name, name)) return k.key;
    }
    if (name.size() > 5 && equal_ignoring_case(name.substr(0, 5), "code ")) {
        const auto code = parse_number(trim(name.substr(5)), 255);
        // A number above 255 or a malformed one falls through to nullopt, which parse_line reports
        // as an unknown key.
        if (code) return plain_key(static_cast<int>(*code));
    }
    return std::nullopt;
}

script_parse_result parse_script(std::string_view text) {
    script_parse_result result;
    bool timed_yet = false;
    int number = 0;
    while (!text.empty()) {
        // Blank lines and comments count too, so an error's number is the line's place in the
        // file.
        ++number;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack a newline. Without this case npos + 1 would wrap to 0 and the
        // same text would be read for ever.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // Accepts CRLF files; a carriage return left on the line would make `type` fail as
        // unprintable.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        // Only leading blanks are gone by now; trailing ones stay, since `type` sends them as
        // keys.
        if (line.empty() || line.front() == '#') continue;

        std::string message = parse_line(line, timed_yet, result.parsed);
        if (!message.empty()) {
            result.error = script_error{number, std::move(message)};
            // Drops what earlier lines added, so a caller gets a whole script or an empty one with
            // the error.
            result.parsed = script{};
            return result;
        }
    }
    return result;
}
