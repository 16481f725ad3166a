// Reads the command line, starts the verifier processes, opens the storage and serves.
#include "server/server_main.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "server/api.h"
#include "server/http_server.h"
#include "server/rate_limit.h"
#include "server/store.h"
#include "server/verifier_pool.h"

int server_main(int argc, char** argv, replay_verifier verify) {
    server_config config;
    bool help = false;
    std::string error;
    if (!read_server_args(argc, argv, config, help, error)) {
        std::fprintf(stderr, "tumbo-server: %s\n%s", error.c_str(), server_usage);
        return 2;
    }
    if (help) {
        std::fputs(server_usage, stdout);
        return 0;
    }
    // A write to a peer that has gone (a client, a verifier) fails; it never ends the server.
    std::signal(SIGPIPE, SIG_IGN);
    // The verifiers are forked first, while this process is one thread that holds nothing.
    // More of them than threads could never all be busy.
    const int verifiers = config.verifiers >= 0
                              ? config.verifiers
                              : std::min({usable_cores(), config.threads, max_verifiers});
    verifier_pool_handle pool;
    if (verifiers > 0 && !(pool = start_verifier_pool(verify, verifiers, error))) {
        std::fprintf(stderr, "tumbo-server: %s\n", error.c_str());
        return 1;
    }
    store_handle db = open_store(config.database, config.threads, error);
    if (!db) {
        std::fprintf(stderr, "tumbo-server: %s\n", error.c_str());
        return 1;
    }
    rate_limiter limiter;
    limiter.per_minute = config.submissions_per_minute;
    api_context context{db.get(), verify, &limiter, &config, pool.get()};
    return run_http_server(config, context);
}
