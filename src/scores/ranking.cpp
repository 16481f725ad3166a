// Stand-in until this room's code lands.
#include "scores/ranking.h"

std::int16_t zotried_tabulku(std::int16_t, const char*) { return 0; }
void vykresli_tabulku(std::int16_t, std::int16_t, TAB_POLOZKA*, std::int16_t) {}
