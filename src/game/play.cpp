// Stand-in until this room's code lands.
#include "game/play.h"

std::int16_t hra(std::int16_t, char* time_text) {
    time_text[0] = 0;
    return 2;
}
