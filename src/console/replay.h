// A replay: the keys one game read and when, with what the game claims of itself, and the text
// file that holds it (docs/replay-format.md, version 1). The console records one while a game
// is played and plays one back in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/keys.h"

enum class replay_event : std::uint8_t {
    key,         // a key the game read, at its arrival
    dropped_key, // a key the game read only to drop it (typed ahead): it has no time of its own
    clock_start, // the game's clock started (after the countdown, after a pause)
};

// `at` is in hundredths of a second on the game's timeline: the time of day as the program
// read it, counted from the reading when the game's screen began to fade up. Never smaller
// than the token before.
struct replay_token {
    replay_event event;
    host_key key;
    std::int64_t at;
};

struct replay_record {
    int level = 0;
    std::string time;    // "H:MM:SS.T", as the program showed it
    std::string name;    // as entered, codes 32..127; empty when none was
    std::string program; // the recording program's version
    std::vector<replay_token> tokens;
};

inline constexpr int replay_format_version = 1;
inline constexpr std::size_t replay_max_bytes = 1024 * 1024;
inline constexpr std::size_t replay_max_keys = 200'000;
// The game's timeline ends with the clock's cap, 9:59:59.9, and its countdown before.
inline constexpr std::int64_t replay_max_hundredths = 10LL * 60 * 60 * 100;

std::string write_replay(const replay_record& replay);

struct replay_reading {
    bool ok = false;
    int line = 0;        // where the fault is, when not ok
    std::string problem; // what it is
    replay_record replay;
};
// Reads a replay file's text; never more than its limits, whatever the bytes.
replay_reading read_replay(std::string_view text);

// The number of key tokens (clock starts not counted).
std::size_t replay_keys(const replay_record& replay);
