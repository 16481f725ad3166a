// The score file "tumbo.tab": 8 levels x 10 entries of a name and a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct TAB_POLOZKA {
    char name[16];
    char time[10];
};
static_assert(sizeof(TAB_POLOZKA) == 26);
static_assert(offsetof(TAB_POLOZKA, name) == 0);
static_assert(offsetof(TAB_POLOZKA, time) == 16);

inline constexpr int score_levels = 8;
inline constexpr int score_entries = 10;

// table: the caller's 8 rows of 10 entries. 0 on success, -1 and -2 as documented in the source.
std::int16_t nacitaj_tabulku(TAB_POLOZKA (*table)[10]);
std::int16_t zapis_tabulku(std::int16_t level, TAB_POLOZKA (*table)[10]);
