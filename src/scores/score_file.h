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

// table: the caller's 8 rows of 10 entries.
// nacitaj_tabulku: 0 the table was read (the file created with default entries if missing);
// -1 the file was missing and could not be created; -2 it exists but cannot be read.
// zapis_tabulku: 0 row level - 1 replaced that level's block; -1 the file cannot be opened for
// update (missing files are not created); -2 any failure after that, the file left as it was;
// -3 what the file holds is no score table, so it was left as it is (and the player told).
std::int16_t nacitaj_tabulku(TAB_POLOZKA (*table)[10]);
std::int16_t zapis_tabulku(std::int16_t level, TAB_POLOZKA (*table)[10]);
// The table as the file holds it, never making the file: 0 read, -1 missing, -2 unreadable.
std::int16_t read_score_table(TAB_POLOZKA (*table)[10]);

// Changes one level's ten entries as they are in the file now, with no other copy of the
// program writing meanwhile: `edit` gets the level's row as just read (every field terminated)
// and returns whether to write it back. Results as zapis_tabulku's.
using level_edit = bool (*)(TAB_POLOZKA* row, void* context);
std::int16_t update_level(std::int16_t level, level_edit edit, void* context);
