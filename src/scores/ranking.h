// Ranking a won game's time, the table screen and name entry.
#pragma once

#include <cstdint>

#include "scores/score_file.h"

std::int16_t zotried_tabulku(std::int16_t level, const char* time_text);
void vykresli_tabulku(std::int16_t x, std::int16_t y, TAB_POLOZKA* entries, std::int16_t highlight);

// For a quit from outside, from the winning move on: saves the won time with the name typed so
// far (an empty one as Enter would store it), ranked against the file as it is. 0 when saved or
// when nothing was waiting; -2 when it could not be saved (the player has been told why).
std::int16_t save_unsaved_entry();
// At the start: saves the won time that a run which ended without a quit request left with
// its host (a browser tab closed on the table screen). 0 when saved or when there was none.
std::int16_t save_entry_left_by_an_earlier_run();
// Watching a replay: the table as the player met it when the watched game was won. The
// level's entries as the file has them (nothing is written), the time ranked among them and the
// name typed in as a player types; then the table waits for the watcher's Esc or Enter. A time
// outside the ten best shows nothing, as it did.
void vykresli_watched_entry(std::int16_t level, const char* time_text, const char* name);
