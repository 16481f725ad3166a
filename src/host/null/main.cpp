// tumbo-stub: the whole program on the stub host. It links, starts, finds no screen and ends
// with graphics mode's failure (status 255): the proof that host.h is all a host must give.
#include "host/host.h"
#include "shell/program.h"

int main() {
    host_exit(program_main());
}
