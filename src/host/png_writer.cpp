// Stand-in until this room's code lands.
#include "host/script_host.h"

bool write_screen_png(const std::string&) { return false; }
