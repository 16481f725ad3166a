// The desktop game's notices: one line each on stderr, after the program's name.
#include <cstdio>

#include "host/host.h"

void host_write_notice(const char* text) {
    std::fprintf(stderr, "tumbo: %s\n", text);
    std::fflush(stderr);
}
