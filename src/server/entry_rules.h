// What the server asks of a proved replay before listing it, and how it names one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A game whose keys came this many or more within one second was played faster than a person
// presses keys: it is listed apart, as assisted, rather than refused.
constexpr int assisted_keys_in_a_second = 20;

// The name as the game's name entry takes it: at most 15 characters of the codes 32 to 127.
bool name_is_acceptable(std::string_view name);

// "H:MM:SS.T" in tenths of a second, or nothing for any other text.
std::optional<int> time_in_tenths(std::string_view text);

bool is_utf8(std::string_view bytes);

// The replay as it is kept: its bytes with one final line break, so that a file sent with and
// without it is the same entry.
std::string stored_replay_bytes(std::string_view body);

// The entry's id: the first 128 bits of the SHA-256 of the stored bytes, in lower-case hex.
std::string replay_id(std::string_view stored_bytes);
bool looks_like_replay_id(std::string_view text);
