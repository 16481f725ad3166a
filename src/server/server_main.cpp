// Reads the command line, opens the storage and serves.
#include "server/server_main.h"

#include <cstdio>

#include "server/api.h"
#include "server/http_server.h"
#include "server/rate_limit.h"
#include "server/store.h"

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
    store_handle db = open_store(config.database, config.threads, error);
    if (!db) {
        std::fprintf(stderr, "tumbo-server: %s\n", error.c_str());
        return 1;
    }
    rate_limiter limiter;
    limiter.per_minute = config.submissions_per_minute;
    api_context context{db.get(), verify, &limiter, &config};
    return run_http_server(config, context);
}
