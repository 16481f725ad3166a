// Stand-in until this room's code lands.
#include "game/disc.h"

void kotuc(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}
