// tumbo-server-double: tumbo-server with the verifier double, for the tests and benchmarks.
// TUMBO_VERIFY_COST_US makes each verification also spin that many microseconds of CPU.
#include <cstdlib>

#include "server/server_main.h"
#include "verify_double.h"

int main(int argc, char** argv) {
    if (const char* cost = std::getenv("TUMBO_VERIFY_COST_US"))
        set_verify_double_cost(std::atoi(cost));
    return server_main(argc, argv, verify_double);
}
