// Stand-in until this room's code lands.
#include "host/host.h"

int main() { return program_main(); }
