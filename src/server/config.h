// What a tumbo-server run is told on its command line, and reading it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/verify.h"

// The verifier the server calls for every submitted replay: the game's own in tumbo-server, a
// double in the tests.
using replay_verifier = replay_verdict (*)(std::string_view bytes);

struct server_config {
    std::string host = "127.0.0.1";
    int port = 8650; // 0: any free port, printed when serving
    std::string database = "tumbo-world.sqlite";
    int threads = 8;
    int verifiers = -1; // processes proving replays; -1: one a usable core, at most `threads`
    int submissions_per_minute = 10; // per client address; 0 turns the limit off
    int request_seconds = 10;        // a whole request, from its first byte to its last
    int idle_seconds = 30;           // a kept-alive connection waiting for its next request
    int max_connections = 1024;
    std::vector<std::string> allowed_origins; // CORS: the pages that may call the API
    std::vector<std::string> trusted_proxies; // peers whose X-Forwarded-For is believed
};

// The largest replay body the server reads; a longer one is refused from its headers alone.
constexpr std::size_t max_body_bytes = 64 * 1024;

// The most verifier processes a server keeps.
constexpr int max_verifiers = 256;

// Reads the command line into `config`. Returns false with `error` set for a bad one; `help`
// is set when --help was asked for.
bool read_server_args(int argc, char** argv, server_config& config, bool& help, std::string& error);
extern const char* const server_usage;
