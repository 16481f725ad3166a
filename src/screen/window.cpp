// Stand-in until this room's code lands.
#include "screen/window.h"

void okno(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t,
          std::int16_t) {}
