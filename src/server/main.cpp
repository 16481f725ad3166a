// tumbo-server: the world table of proved times, each replay verified by the game itself.
#include "server/server_main.h"

int main(int argc, char** argv) {
    return server_main(argc, argv, verify_replay);
}
