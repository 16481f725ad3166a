// The game for players: the program on the SDL2 host.
#include "host/sdl/sdl_host.h"
#include "shell/program.h"

int main() {
    sdl_host_run(program_main);
}
