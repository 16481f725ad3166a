// The tumbo-headless script parser on arbitrary text. It must not crash or hang; an error names a
// line of the text and says something; a parsed script keeps its keys and shots in time order,
// none after the script's end; and writing a parsed script back out as a script and parsing
// that gives the same script again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/script/script.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "script_fuzz: %s\n", what);
    std::abort();
}

std::string two_digits(int v) {
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// The key's own name when it has one (extended keys), else `code N`.
std::string key_name(const host_key& key) {
    if (key.extended) {
        for (const char* name :
             {"Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1",
              "F2", "F3",   "F4",   "F5",    "F6",   "F7",  "F8",   "F9",   "F10", "F11", "F12"}) {
            const auto k = parse_key_name(name);
            if (k && k->extended && k->scan == key.scan) return name;
        }
        fail("an extended key that no key name gives");
    }
    return "code " + std::to_string(key.code);
}

std::string write_script(const script& s) {
    std::string text = "clock " + two_digits(s.clock.hour) + ":" + two_digits(s.clock.minute) +
                       ":" + two_digits(s.clock.second) + "." + two_digits(s.clock.hundredths) +
                       "\n";
    std::uint64_t now = 0;
    std::size_t k = 0;
    std::size_t p = 0;
    auto wait_until = [&](std::uint64_t at) {
        if (at > now) text += "wait " + std::to_string(at - now) + "\n";
        now = at;
    };
    while (k < s.keys.size() || p < s.shots.size()) {
        if (p == s.shots.size() || (k < s.keys.size() && s.keys[k].at <= s.shots[p].at)) {
            wait_until(s.keys[k].at);
            text += "key " + key_name(s.keys[k++].key) + "\n";
        } else {
            wait_until(s.shots[p].at);
            text += "shot " + s.shots[p++].file + "\n";
        }
    }
    wait_until(s.end);
    return text;
}

bool same_key(const host_key& a, const host_key& b) {
    return a.extended == b.extended && (a.extended ? a.scan == b.scan : a.code == b.code);
}

bool same_script(const script& a, const script& b) {
    if (a.clock.hour != b.clock.hour || a.clock.minute != b.clock.minute ||
        a.clock.second != b.clock.second || a.clock.hundredths != b.clock.hundredths ||
        a.end != b.end || a.keys.size() != b.keys.size() || a.shots.size() != b.shots.size())
        return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i)
        if (a.keys[i].at != b.keys[i].at || !same_key(a.keys[i].key, b.keys[i].key)) return false;
    for (std::size_t i = 0; i < a.shots.size(); ++i)
        if (a.shots[i].at != b.shots[i].at || a.shots[i].file != b.shots[i].file) return false;
    return true;
}

void check_order(const script& s) {
    std::uint64_t last = 0;
    for (const script_key& k : s.keys) {
        if (k.at < last || k.at > s.end) fail("keys out of time order or after the end");
        last = k.at;
    }
    last = 0;
    for (const script_shot& shot : s.shots) {
        if (shot.at < last || shot.at > s.end) fail("shots out of time order or after the end");
        if (shot.file.empty()) fail("a shot without a file name");
        last = shot.at;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const script_parse_result result = parse_script(text);
    if (result.error) {
        int lines = 1;
        for (char c : text) lines += c == '\n';
        if (result.error->line < 1 || result.error->line > lines)
            fail("an error on a line the text does not have");
        if (result.error->message.empty()) fail("an error without a message");
        return 0;
    }
    check_order(result.parsed);

    // A shot file name that ends in a carriage return cannot be written back: the parser takes a
    // line's last CR for the CRLF line ending. Every other script must survive the round trip.
    for (const script_shot& shot : result.parsed.shots)
        if (shot.file.back() == '\r') return 0;

    const script_parse_result again = parse_script(write_script(result.parsed));
    if (again.error) fail("a parsed script, written out again, does not parse");
    if (!same_script(result.parsed, again.parsed))
        fail("a parsed script, written out and parsed again, differs");
    return 0;
}
