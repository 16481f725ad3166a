// The world table's HTTP interface, version 1, as plain calls: a request in, a response out,
// with no sockets involved (the HTTP server and the tests both call it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/config.h"
#include "server/rate_limit.h"
#include "server/store.h"
#include "server/verifier_pool.h"

struct api_request {
    std::string_view method;
    std::string_view target; // the path and the query
    std::string_view body;
    std::string_view origin; // the Origin header, empty without one
    std::string_view client; // the client's address (client_address)
};

struct api_response {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct api_context {
    store* db = nullptr;
    replay_verifier verify = nullptr; // called in this process when there is no pool
    rate_limiter* limiter = nullptr;
    const server_config* config = nullptr;
    verifier_pool* pool = nullptr; // the verifier processes that prove each replay
};

api_response handle_request(api_context& context, const api_request& request);

// The response for a request refused before its body was read (too long, malformed).
api_response refusal(int status, std::string_view error, std::string_view reason);
