// The HTTP/1.1 server in front of the API: a few threads serve any number of connections, and
// no connection holds a thread while it waits for its client.
#pragma once

#include "server/api.h"
#include "server/config.h"

// Serves until SIGINT or SIGTERM and returns 0 then, or 1 when the address cannot be taken.
// Once listening it prints "tumbo-server: serving http://HOST:PORT/" on stdout.
int run_http_server(const server_config& config, api_context& context);
