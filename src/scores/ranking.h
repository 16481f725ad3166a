// Ranking a won game's time, the table screen and name entry.
#pragma once

#include <cstdint>

#include "scores/score_file.h"

std::int16_t zotried_tabulku(std::int16_t level, const char* time_text);
void vykresli_tabulku(std::int16_t x, std::int16_t y, TAB_POLOZKA* entries, std::int16_t highlight);
