// Stand-in until this room's code lands.
#include "host/host.h"
#include "shell/program.h"

std::int16_t init_graf() { return 0; }
void show_credits() {}
int program_main() { return 0; }
