// Stand-in until this room's code lands.
#include "scores/score_file.h"

std::int16_t nacitaj_tabulku(TAB_POLOZKA (*)[10]) { return 0; }
std::int16_t zapis_tabulku(std::int16_t, TAB_POLOZKA (*)[10]) { return 0; }
