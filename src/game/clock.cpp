// Stand-in until this room's code lands.
#include "game/clock.h"

void zisti_cas(char* time_text, const char*, std::int16_t) { time_text[0] = 0; }
