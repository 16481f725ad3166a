// Proving a replay: the game played again from its keys on a virtual clock, without a screen or
// a file, and its time compared with the one the replay claims (docs/replay-format.md).
#pragma once

#include <string>
#include <string_view>

enum class replay_outcome {
    proved,     // the keys win the game at the level and in the time the header gives
    refused,    // the file reads, but the keys do not give what it claims (`reason` says what)
    unreadable, // not a replay of a version this program reads (`reason` names the line)
};

struct replay_verdict {
    replay_outcome outcome = replay_outcome::unreadable;
    std::string reason;       // empty when proved
    int level = 0;            // from the header, 0 when unreadable
    std::string claimed_time; // the header's "H:MM:SS.T"
    std::string name;         // the header's name, as entered (codes 32..127)
    std::string program;      // the header's program version
    std::string played_time;  // what the game gave; empty when it did not end
    int moves = 0;            // discs moved from one peg to another
    bool stack_moved = false; // the game was won
    int keys = 0;             // key tokens played
    int busiest_second = 0;   // the most keys that arrived within any one second of the game
};

// Plays the replay in `bytes` and says what it proves. Bounded whatever the input: at most
// 200,000 keys and the game's 9:59:59.9, a file of at most 1 MB. Calls from several threads
// are served one at a time (the game keeps its state in one place).
replay_verdict verify_replay(std::string_view bytes);
