// tumbo-server's whole run, given the verifier it calls: the game's own in tumbo-server, a
// double in the tests and benchmarks.
#pragma once

#include "server/config.h"

int server_main(int argc, char** argv, replay_verifier verify);
