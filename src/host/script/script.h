// The script language of tumbo-headless, parsed without touching anything else: text in, a list
// of timed commands (or the first error and its line) out.
//
// One command a line; blank lines and lines whose first non-blank character is '#' are ignored.
//   clock HH:MM:SS.CC   time of day at virtual time 0 (only before the first wait, key or type)
//   wait MS             the script's time moves on by MS virtual milliseconds
//   key NAME            one key at the script's current time: a printable character, a key name
//                       (Esc, Enter, Space, Backspace, Tab, Up, Down, Left, Right, Home, End,
//                       PgUp, PgDn, Ins, Del, F1..F12) or `code N` for the single code N (0..255)
//   type TEXT           every character after the first space as a key, at the current time
//   tap X               a tap on the picture at frame column X (0..639), at the current time: the
//                       key of the screen's pointer region there (a running game's peg
//                       columns), found as it arrives; nothing on a screen without one
//   shot FILE           the screen written to FILE as PNG when the clock reaches the current time;
//                       keys written after it at that same time reach the program only after it
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

struct script_key {
    std::uint64_t at; // virtual ms
    host_key key;
    int tap_x = -1; // a `tap X`: X, and `key` is found only as it arrives
};

struct script_shot {
    std::uint64_t at; // virtual ms
    std::string file;
    std::size_t keys_before = 0; // how many of the script's keys come before it
};

struct script {
    host_time clock{12, 0, 0, 0};
    std::vector<script_key> keys;   // in script order, times never decreasing
    std::vector<script_shot> shots; // in script order, times never decreasing
    std::uint64_t end = 0;          // the script's time after its last line
};

struct script_error {
    int line; // 1-based
    std::string message;
};

struct script_parse_result {
    script parsed;
    std::optional<script_error> error; // set when the text is not a valid script
};

script_parse_result parse_script(std::string_view text);

// The key a NAME of `key NAME` stands for; nullopt when it names none.
std::optional<host_key> parse_key_name(std::string_view name);
