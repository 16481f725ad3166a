// Stand-in until this room's code lands.
#include "shell/menu.h"

std::int16_t hl_menu(std::int16_t, std::int16_t, std::int16_t*) { return 2; }
