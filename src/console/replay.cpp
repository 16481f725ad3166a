// The replay file, version 1: a header of fields, one a line, then the tokens, twenty a line
// with nothing between them, then "end" (docs/replay-format.md). The reader takes nothing on trust:
// every field, token and limit is checked, and a fault is told with its line.
#include "console/replay.h"

#include <charconv>

namespace {

// Only the writer uses this: read_tokens takes any number of tokens on a line, as long as the line
// is not empty.
constexpr int tokens_per_line = 20;
// Counted after the escapes are decoded, so \x7f takes up one character of the fifteen, not four.
constexpr std::size_t longest_name = 15;

// The keys with a letter of their own.
struct lettered_key {
    // Must not be T, a digit, '-', '#' or '@': those already have a meaning in a token.
    // read_token, for one, looks for T before it looks for a key.
    char letter;
    host_key key;
};
constexpr lettered_key lettered_keys[] = {
    {'E', plain_key(keycode::enter)},    {'S', plain_key(keycode::space)},
    {'L', extended_key(scancode::left)}, {'R', extended_key(scancode::right)},
    {'P', plain_key(keycode::pause)},    {'X', plain_key(keycode::esc)},
};

// Compares just the half that identifies the key: the scan code for an extended key, the character
// code for a plain one.
bool same_key(host_key a, host_key b) {
    return a.extended == b.extended && (a.extended ? a.scan == b.scan : a.code == b.code);
}

// Appends the key's own text (a letter, #code or @scan).
void append_key(std::string& text, host_key key) {
    // The table comes first, so a key with a letter is never written by number; read_key accepts
    // either form.
    for (const lettered_key& k : lettered_keys)
        if (same_key(k.key, key)) {
            text += k.letter;
            return;
        }
    // Three digits always: the next token's time follows without a space.
    const int n = key.extended ? key.scan : key.code;
    text += key.extended ? '@' : '#';
    // Plain key 65, then Enter 5 hundredths later, is "#0655E". Unpadded it would be "#655E", and
    // the reader could not tell where the key ends. Codes above 255 would not read back.
    text += static_cast<char>('0' + n / 100);
    text += static_cast<char>('0' + n / 10 % 10);
    text += static_cast<char>('0' + n % 10);
}

// Times are written as steps from `previous`, which must not be later than the token: a minus sign
// would read as the mark of a dropped key. Enter at 120, a clock start at 150 and a dropped Space
// give "120E30T-S".
void append_token(std::string& text, const replay_token& token, std::int64_t previous) {
    if (token.event == replay_event::dropped_key) {
        text += '-';
    } else {
        text += std::to_string(token.at - previous);
        if (token.event == replay_event::clock_start) {
            text += 'T';
            return;
        }
    }
    append_key(text, token.key);
}

// The inverse of read_name. Characters outside 32 to 127 pass through unchanged, and read_name
// refuses them.
std::string escaped_name(const std::string& name) {
    std::string text;
    for (const char c : name) {
        if (c == '\\') {
            text += "\\\\";
        } else if (static_cast<unsigned char>(c) == 127) {
            text += "\\x7f";
        } else {
            text += c;
        }
    }
    return text;
}

// ---- reading ----

struct reader {
    // A view, not a copy: the caller's text must outlive the reader. What the result keeps is
    // copied into strings.
    std::string_view text;
    std::size_t at = 0;
    // The number of the line last handed out, counted from 1; 0 before the first.
    int line = 0;
    std::size_t keys = 0; // key tokens read so far
    replay_reading result;

    // A newline ends a line rather than starting another, so "a\nb" and "a\nb\n" both give two
    // lines. At the end of the text `line` stays put, and a fault is then reported at the last
    // line there was.
    bool next_line(std::string_view* line_text) {
        if (at >= text.size()) return false;
        const std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        *line_text = text.substr(at, stop - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++line;
        return true;
    }

    // Returns false so that a caller can fail and return in one statement. A second call replaces
    // the first problem.
    bool fail(std::string problem) {
        result.ok = false;
        result.line = line;
        result.problem = std::move(problem);
        return false;
    }
};

// A decimal number without sign or leading zeros, at most `most`.
bool read_number(std::string_view digits, std::int64_t most, std::int64_t* value) {
    // Eighteen digits fit in 64 bits, so the conversion below cannot overflow and its result needs
    // no check.
    if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9') return false;
    std::int64_t n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (n > most) return false;
    *value = n;
    return true;
}

bool reads_as_time(std::string_view t) {
    const auto digit = [&](std::size_t i, char highest) { return t[i] >= '0' && t[i] <= highest; };
    // The size is tested first, since the tests after it index up to t[8]. "1:05:59.9" passes;
    // "1:60:00.0" fails on the 6 at position 2.
    return t.size() == 9 && digit(0, '9') && t[1] == ':' && digit(2, '5') && digit(3, '9') &&
           t[4] == ':' && digit(5, '5') && digit(6, '9') && t[7] == '.' && digit(8, '9');
}

bool read_field(reader& r, std::string_view name, std::string_view* value) {
    std::string_view line;
    if (!r.next_line(&line)) return r.fail("the file ends before its " + std::string(name));
    // The character after the name must be a space or the end of the line: "level 8" gives "8",
    // "levels 8" fails, and a bare "name" gives an empty value.
    if (line.substr(0, name.size()) != name ||
        (line.size() > name.size() && line[name.size()] != ' '))
        return r.fail("expected the " + std::string(name) + " line");
    *value = line.size() > name.size() ? line.substr(name.size() + 1) : std::string_view{};
    return true;
}

bool read_name(reader& r, std::string_view text) {
    std::string& name = r.result.replay.name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            // substr stops at the end of the text, so a lone backslash there matches neither
            // escape and is refused.
            if (text.substr(i, 2) == "\\\\") {
                name += '\\';
                ++i;
            } else if (text.substr(i, 4) == "\\x7f") {
                name += static_cast<char>(127);
                // The loop's own step makes the fourth character.
                i += 3;
            } else {
                return r.fail("a name holds \\\\ and \\x7f as its only escapes");
            }
        } else if (c < 32 || c > 126) {
            // A raw 127 ends up here too, because it may appear only as its escape.
            return r.fail("a name is made of the characters 32 to 127");
        } else {
            name += static_cast<char>(c);
        }
        if (name.size() > longest_name) return r.fail("a name has at most 15 characters");
    }
    return true;
}

bool read_header(reader& r) {
    std::string_view line;
    const bool read = r.next_line(&line);
    // An empty text has handed out no line, so the count would still be 0.
    if (!read) r.line = 1;
    if (!read || line != "tumbo-replay 1")
        return r.fail("not a replay of version 1 (its first line is \"tumbo-replay 1\")");
    std::string_view value;
    if (!read_field(r, "program", &value)) return false;
    if (value.empty() || value.size() > 64)
        return r.fail("a program version of 1 to 64 characters");
    for (const char c : value)
        if (c <= 32 || c > 126) return r.fail("a program version of printable characters");
    r.result.replay.program = std::string(value);
    std::int64_t level = 0;
    if (!read_field(r, "level", &value)) return false;
    // read_number has no lower bound, so 0 has to be ruled out separately.
    if (!read_number(value, 8, &level) || level < 1) return r.fail("a level from 1 to 8");
    r.result.replay.level = static_cast<int>(level);
    if (!read_field(r, "time", &value)) return false;
    if (!reads_as_time(value)) return r.fail("a time as H:MM:SS.T");
    r.result.replay.time = std::string(value);
    if (!read_field(r, "name", &value) || !read_name(r, value)) return false;
    return true;
}

// The key at the start of `text`: a letter, or # or @ and three digits. Its length, or 0.
std::size_t read_key(std::string_view text, host_key* key) {
    if (text.empty()) return 0;
    for (const lettered_key& k : lettered_keys)
        if (k.letter == text[0]) {
            *key = k.key;
            return 1;
        }
    if ((text[0] != '#' && text[0] != '@') || text.size() < 4) return 0;
    int n = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        n = n * 10 + (text[i] - '0');
    }
    // Three digits could reach 999, but a key's code goes no higher than 255.
    if (n > 255) return 0;
    *key = text[0] == '#' ? plain_key(n) : extended_key(n);
    return 4;
}

// Reads the token at the start of `text`: its length, or 0 when there is none that reads.
std::size_t read_token(reader& r, std::string_view text, std::int64_t* clock) {
    replay_token token{};
    std::size_t length = 0;
    // `text` must not be empty; read_tokens calls this only while some of the line is left.
    if (text[0] == '-') {
        token.event = replay_event::dropped_key;
        const std::size_t key = read_key(text.substr(1), &token.key);
        if (key == 0) return 0;
        length = 1 + key;
        // A dropped key carries no time of its own and takes that of the timed token before it, or
        // 0 at the start.
        token.at = *clock;
    } else {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        std::int64_t delta = 0;
        // Through read_number a step may be "0" but not "05".
        if (digits == 0 || !read_number(text.substr(0, digits), replay_max_hundredths, &delta))
            return 0;
        if (digits < text.size() && text[digits] == 'T') {
            token.event = replay_event::clock_start;
            length = digits + 1;
        } else {
            const std::size_t key = read_key(text.substr(digits), &token.key);
            if (key == 0) return 0;
            token.event = replay_event::key;
            length = digits + key;
        }
        *clock += delta;
        if (*clock > replay_max_hundredths) {
            r.fail("the keys go on past the clock's 9:59:59.9");
            return 0;
        }
        token.at = *clock;
    }
    // Clock starts are left out of the count, as in replay_keys; the header's number is compared
    // with this one.
    if (token.event != replay_event::clock_start && ++r.keys > replay_max_keys) {
        r.fail("more than 200,000 keys");
        return 0;
    }
    r.result.replay.tokens.push_back(token);
    return length;
}

bool read_tokens(reader& r, std::int64_t keys) {
    // Runs on across line breaks: the first step on a line counts from the last timed token of the
    // line before.
    std::int64_t clock = 0;
    std::string_view line;
    for (;;) {
        if (!r.next_line(&line)) return r.fail("the file ends before its end line");
        // No token starts with a small e, so this line cannot be mistaken for keys.
        if (line == "end") break;
        if (line.empty()) return r.fail("an empty line among the keys");
        while (!line.empty()) {
            const std::size_t length = read_token(r, line, &clock);
            if (length == 0) {
                // read_token may already have told a more exact problem, such as too many keys,
                // which must not be overwritten.
                if (r.result.problem.empty())
                    r.fail("a bad token at \"" + std::string(line.substr(0, 8)) + "\"");
                return false;
            }
            line.remove_prefix(length);
        }
    }
    if (static_cast<std::int64_t>(r.keys) != keys)
        return r.fail("the header counts " + std::to_string(keys) + " keys, the file holds " +
                      std::to_string(r.keys));
    // The newline after "end" is optional, but nothing may follow it. The line is counted by hand
    // because next_line was not called for it.
    if (r.at < r.text.size()) {
        ++r.line;
        return r.fail("the end line must be the last line");
    }
    return true;
}

} // namespace

std::size_t replay_keys(const replay_record& replay) {
    std::size_t keys = 0;
    for (const replay_token& token : replay.tokens)
        if (token.event != replay_event::clock_start) ++keys;
    return keys;
}

// The fields must keep the order in which read_replay asks for them. Program and time are written
// unchecked: a record whose time is still empty gives a file that does not read back.
std::string write_replay(const replay_record& replay) {
    std::string text = "tumbo-replay " + std::to_string(replay_format_version) + "\n";
    text += "program " + replay.program + "\n";
    text += "level " + std::to_string(replay.level) + "\n";
    text += "time " + replay.time + "\n";
    text += "name " + escaped_name(replay.name) + "\n";
    text += "keys " + std::to_string(replay_keys(replay)) + "\n";
    std::int64_t previous = 0;
    int on_line = 0;
    for (const replay_token& token : replay.tokens) {
        // Breaking before the next token, not after the twentieth, avoids an empty line when the
        // count is a multiple of twenty.
        if (on_line == tokens_per_line) {
            text += '\n';
            on_line = 0;
        }
        append_token(text, token, previous);
        // Must match read_token, where a dropped key does not advance the clock.
        if (token.event != replay_event::dropped_key) previous = token.at;
        ++on_line;
    }
    // Without tokens no line is written, since the reader refuses an empty one.
    if (on_line > 0) text += '\n';
    text += "end\n";
    return text;
}

// On failure the result may hold the fields and tokens read up to the fault, so `ok` has to be
// looked at first.
replay_reading read_replay(std::string_view text) {
    reader r;
    r.text = text;
    if (text.size() > replay_max_bytes) {
        r.fail("larger than 1 MB");
        return r.result;
    }
    if (!read_header(r)) return r.result;
    std::string_view value;
    std::int64_t keys = 0;
    if (!read_field(r, "keys", &value)) return r.result;
    if (!read_number(value, static_cast<std::int64_t>(replay_max_keys), &keys)) {
        r.fail("a count of keys from 0 to 200,000");
        return r.result;
    }
    if (!read_tokens(r, keys)) return r.result;
    r.result.ok = true;
    return r.result;
}
