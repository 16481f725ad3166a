// The verifier double. It reads the header and the tokens as the replay format has them
// (refusing a malformed file as unreadable, naming the line) and then rules in place of the
// game: the game is won when the replay holds two Enter or Space keys for each move a stack of
// `level` discs needs (2^level - 1), and the time played runs from the first clock token to the
// last key, in tenths. The keys counted must match the header's, and so must the time.
#include "verify_double.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Held for a whole verification, so calls from several threads run one after another.
std::mutex one_at_a_time;
int cost_us = 0;

// Hands out views into the caller's bytes without copying, so those bytes must outlive it. After a
// failed read, number still names the last line returned, or 0 for empty input.
struct line_reader {
    std::string_view text;
    int number = 0;
    bool next(std::string_view& line) {
        if (text.empty()) return false;
        auto end = text.find('\n');
        line = text.substr(0, end);
        // A last line without a newline is still returned, and a final newline yields no extra
        // empty line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        return true;
    }
};

// Takes the verdict by value, so fields already read, such as the program, survive into the
// result; only the level is cleared.
replay_verdict unreadable(replay_verdict v, int line, const char* what) {
    v.outcome = replay_outcome::unreadable;
    v.reason = "line " + std::to_string(line) + ": " + what;
    v.level = 0;
    return v;
}

// Wants the name, one space, then the value, which may be empty: "level 3" gives "3", while
// "levels 3" fails.
bool field(line_reader& r, std::string_view name, std::string_view& value) {
    std::string_view line;
    if (!r.next(line) || !line.starts_with(name) || line.size() < name.size() + 1 ||
        line[name.size()] != ' ')
        return false;
    value = line.substr(name.size() + 1);
    return true;
}

bool number(std::string_view text, long long& out) {
    // Twelve digits at most keep the sum well inside a long long.
    if (text.empty() || text.size() > 12) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Appends to out, so a failure leaves the part decoded so far in it.
bool unescape(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (text.substr(i, 2) == "\\\\") {
            out += '\\';
            ++i;
        } else if (text.substr(i, 4) == "\\x7f") {
            out += '\x7f';
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// 37234 tenths become 1:02:03.4.
std::string time_text(long long tenths) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    return text;
}

// Busy-waits on the steady clock, keeping the processor occupied instead of sleeping.
void spin(int microseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

replay_verdict judge(std::string_view bytes) {
    replay_verdict v;
    line_reader r{bytes};
    std::string_view value;
    long long n = 0;
    if (!field(r, "tumbo-replay", value) || value != "1") return unreadable(v, r.number, "format");
    if (!field(r, "program", value)) return unreadable(v, r.number, "program");
    v.program = std::string(value);
    if (!field(r, "level", value) || !number(value, n) || n < 1 || n > 8)
        return unreadable(v, r.number, "level");
    v.level = static_cast<int>(n);
    if (!field(r, "time", value)) return unreadable(v, r.number, "time");
    v.claimed_time = std::string(value);
    std::string_view line;
    if (!r.next(line) || !line.starts_with("name ") || !unescape(line.substr(5), v.name))
        return unreadable(v, r.number, "name");
    long long header_keys = 0;
    if (!field(r, "keys", value) || !number(value, header_keys))
        return unreadable(v, r.number, "keys");

    long long now = 0, clock_start = -1, last_key = 0;
    int presses = 0;
    // Times of the keys in the window that ends at the current key, oldest first.
    std::deque<long long> last_second;
    bool ended = false;
    while (!ended && r.next(line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        // One line may hold several tokens, and the running time carries over from line to line.
        while (!line.empty()) {
            // A token ends with its key: a letter, or # or @ and three digits.
            const bool dropped = line.starts_with('-');
            std::size_t digits = dropped ? 1 : 0;
            while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
            // Digits with no key after them; this check must come before line[digits] is read.
            if (digits == line.size()) return unreadable(v, r.number, "token");
            const char kind = line[digits];
            const std::size_t length = digits + (kind == '#' || kind == '@' ? 4 : 1);
            if (length > line.size()) return unreadable(v, r.number, "token");
            std::string_view token = line.substr(0, length);
            line.remove_prefix(length);
            // A dropped key counts towards the header's total but adds no time, no press and no
            // entry in the window.
            if (dropped) {
                ++v.keys;
                continue;
            }
            long long delta = 0;
            if (!number(token.substr(0, digits), delta)) return unreadable(v, r.number, "token");
            now += delta;
            if (kind == 'T') {
                // Only the first T starts the clock; later ones just advance the time. The -1
                // leaves 0 free as a real start.
                if (clock_start < 0) clock_start = now;
                continue;
            }
            if (std::string_view("ESLRPX#@").find(kind) == std::string_view::npos)
                return unreadable(v, r.number, "token");
            ++v.keys;
            last_key = now;
            if (kind == 'E' || kind == 'S') ++presses;
            // The window spans 100 time units, one second: a key at 0 is gone when one arrives at
            // 100 but still counts at 99. The key just pushed always stays, so front() never meets
            // an empty deque.
            last_second.push_back(now);
            while (last_second.front() <= now - 100) last_second.pop_front();
            v.busiest_second = std::max(v.busiest_second, static_cast<int>(last_second.size()));
        }
    }
    // Nothing may follow the end line except its own newline.
    if (!ended || !r.text.empty()) return unreadable(v, r.number, "end");

    v.moves = presses / 2;
    // Level 3 needs 7 moves, hence 14 presses; 13 halve to 6 and fall short.
    v.stack_moved = clock_start >= 0 && v.moves >= (1 << v.level) - 1;
    // Hundredths are cut down to tenths, not rounded: 1239 gives 0:00:12.3.
    if (v.stack_moved) v.played_time = time_text((last_key - clock_start) / 10);
    v.outcome = replay_outcome::refused;
    // The first failing check gives the reason, so a wrong key count hides a wrong time. Times are
    // compared as text and must match in format too.
    if (v.keys != header_keys)
        v.reason = "the header counts other keys";
    else if (!v.stack_moved)
        v.reason = "the keys do not move the stack";
    else if (v.played_time != v.claimed_time)
        v.reason = "the keys give " + v.played_time;
    else
        v.outcome = replay_outcome::proved;
    return v;
}

} // namespace

replay_verdict verify_double(std::string_view bytes) {
    std::lock_guard guard(one_at_a_time);
    // The wait happens under the lock, so costs add up: two simultaneous calls at 500 microseconds
    // take at least 1000 together.
    spin(cost_us);
    return judge(bytes);
}

void set_verify_double_cost(int microseconds) {
    cost_us = microseconds;
}
