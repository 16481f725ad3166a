// Stand-in until this room's code lands.
#include "game/board.h"

void init(std::int16_t, const std::int16_t (*)[2], T_kotuc*, std::uint8_t*, std::uint8_t (*)[9],
          const std::int16_t (*)[2]) {}
void hracie_pole(std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}
void destruct(std::int16_t, T_kotuc*) {}
