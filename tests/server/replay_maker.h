// Replays of won games for the server's tests and benchmarks, written as the game writes them
// (docs/replay-format.md): the countdown (the clock starts 6.28 s after the fade up begins),
// then every move of the stack from the left peg to the right one with the cursor walked there,
// one key every `gap` hundredths of a second. The game's own verifier proves them.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct made_replay {
    std::string text;
    std::string time; // "H:MM:SS.T"
};

inline void hanoi_moves(int discs, int from, int to, std::vector<std::pair<int, int>>& moves) {
    if (discs == 0) return;
    int spare = 3 - from - to;
    hanoi_moves(discs - 1, from, spare, moves);
    moves.emplace_back(from, to);
    hanoi_moves(discs - 1, spare, to, moves);
}

inline std::string escaped_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\x7f')
            out += "\\x7f";
        else
            out += c;
    }
    return out;
}

// How a made replay may differ from the game it claims, for forgeries.
struct replay_forgery {
    int last_key_later = 0; // hundredths added to the last key's time, not to the claimed time
    bool last_key_dropped = false;
    std::string claimed_time; // in place of the time played, when not empty
    int claimed_level = 0;    // in place of the level played, when not 0
};

// `lead` hundredths more pass before the first key (a player looking before the first move).
inline made_replay make_replay(int level, const std::string& name, int gap = 20, int lead = 0,
                               const replay_forgery& forged = {}) {
    std::vector<std::string> tokens = {"628T"};
    auto key = [&](const char* which) {
        int wait = tokens.size() == 1 ? gap + lead : gap;
        tokens.push_back(std::to_string(wait) + which);
    };
    int cursor = 0;
    // As a player walks the cursor, the short way: Left takes it to the next peg by number
    // (0, 1, 2, round again), Right to the one before.
    auto walk = [&](int peg) {
        if (peg == cursor) return;
        key((peg - cursor + 3) % 3 == 1 ? "L" : "R");
        cursor = peg;
    };
    std::vector<std::pair<int, int>> moves;
    hanoi_moves(level, 0, 2, moves);
    for (auto [from, to] : moves) {
        walk(from);
        key("E");
        walk(to);
        key("E");
    }
    long long hundredths = static_cast<long long>(tokens.size() - 1) * gap + lead;
    long long tenths = hundredths / 10;
    char time[64];
    std::snprintf(time, sizeof time, "%lld:%02lld:%02lld.%lld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    if (forged.last_key_later != 0)
        tokens.back() = std::to_string(gap + forged.last_key_later) + "E";
    if (forged.last_key_dropped) tokens.pop_back();
    const std::string claimed = forged.claimed_time.empty() ? time : forged.claimed_time;
    const int level_claimed = forged.claimed_level != 0 ? forged.claimed_level : level;
    std::string text = "tumbo-replay 1\nprogram 1.1.0\nlevel " + std::to_string(level_claimed) +
                       "\ntime " + claimed + "\nname " + escaped_name(name) + "\nkeys " +
                       std::to_string(tokens.size() - 1) + "\n";
    for (std::size_t i = 0; i < tokens.size(); ++i)
        text += tokens[i] + ((i + 1) % 20 == 0 || i + 1 == tokens.size() ? "\n" : "");
    text += "end\n";
    return {text, time};
}
