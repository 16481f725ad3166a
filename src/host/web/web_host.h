// The browser host: the page's canvas, its key events, Web Audio and the clock of the page (or
// a test clock that the page's test interface moves on). The program runs on the page's one
// thread; every wait of the program hands control back to the browser until it is over.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"
#include "host/language.h"

// The key a page key name stands for: the DOM's KeyboardEvent.key values ("ArrowLeft",
// "Enter", "Escape", "F1", a single printable character). False for a name the program has no
// key for.
bool web_key_from_name(std::string_view name, host_key* key);
// The page key name of a key, the other way round: the name the page's on-screen buttons send.
// Empty for a key that has none.
std::string web_key_name(host_key key);

// The language the page speaks (its address's ?lang, else the browser's first language).
language web_page_language();

// What the page was opened for: the game, or watching a replay (?replay=LEVEL:RANK names an
// entry of the player's table, *what "LEVEL:RANK"; a replay file dropped on the page, chosen or
// fetched from an address is at web_watched_replay_path, *what its name for the player).
enum class web_watch { none, entry, file };
inline constexpr const char* web_watched_replay_path = "/watched.tumbo-replay";
web_watch web_replay_chosen(std::string* what);
