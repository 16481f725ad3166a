// Stand-in until this room's code lands.
#include "screen/picture.h"

std::int16_t zobraz_BMP(const char*, std::int16_t, std::int16_t, std::uint8_t*) { return -1; }
