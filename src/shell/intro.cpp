// Stand-in until this room's code lands.
#include "shell/intro.h"

void intro() {}
std::int16_t cakaj(std::int16_t) { return 0; }
