// The game for players: the program on the SDL2 host.
#include "host/sdl_host.h"

int main() {
    sdl_host_run();
}
