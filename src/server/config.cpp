// tumbo-server's command line.
#include "server/config.h"

#include <charconv>
#include <cstring>

// Turns the server's command line into a server_config. read_server_args walks argv in option and
// value pairs and stores each value in its field, through read_int for numbers and read_listen for
// the address. An option that is not given leaves its field as it came in, so the defaults are the
// initializers in config.h; the ones quoted in this usage text are written by hand and must be
// changed together with those. The first bad argument ends the reading, with the options before it
// already stored.
const char* const server_usage =
    "usage: tumbo-server [options]\n"
    "  --listen HOST:PORT        where to serve (127.0.0.1:8650; port 0 takes a free one)\n"
    "  --database WHERE          an SQLite file (tumbo-world.sqlite), or postgresql://...\n"
    "  --threads N               threads serving requests (8)\n"
    "  --verifiers N             processes proving replays, one at a time each (one a core\n"
    "                            this process may use, at most --threads; 0: proved in the\n"
    "                            server's own process)\n"
    "  --submissions-per-minute N  per client address (10; 0 turns the limit off)\n"
    "  --request-timeout S       seconds a whole request may take to arrive (10)\n"
    "  --idle-timeout S          seconds a kept-alive connection may wait (30)\n"
    "  --max-connections N       connections open at once (1024)\n"
    "  --allow-origin ORIGIN     a page that may call the API from a browser (repeatable)\n"
    "  --trusted-proxy ADDRESS   a reverse proxy whose X-Forwarded-For names the client\n"
    "                            (repeatable)\n"
    "  --help                    this text\n";

namespace {

// Takes the number only if it fills the whole text: "80x" leaves `end` short of the text's end,
// and an empty text or one too large for an int sets `failure`. Both bounds are inclusive, and
// `out` is written only on success.
bool read_int(std::string_view text, int low, int high, int& out) {
    int value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8650" gives host
// "::1" and port 8650. The port is read before the host is stored, so a refused text changes
// neither field.
bool read_listen(std::string_view text, server_config& config) {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!read_int(text.substr(colon + 1), 0, 65535, config.port)) return false;
    config.host = std::string(host);
    return true;
}

} // namespace

bool read_server_args(int argc, char** argv, server_config& config, bool& help,
                      std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // Help is looked for first because it is the one option without a value; whatever follows
        // it is not read.
        if (option == "--help" || option == "-h") {
            help = true;
            return true;
        }
        // An option in last place has no value to take. Its name has not been looked at yet, so
        // the message covers both possible mistakes.
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + std::string(option);
            return false;
        }
        std::string_view value = argv[++i];
        bool ok = true;
        if (option == "--listen")
            ok = read_listen(value, config);
        else if (option == "--database")
            config.database = std::string(value);
        else if (option == "--threads")
            ok = read_int(value, 1, 256, config.threads);
        else if (option == "--verifiers")
            ok = read_int(value, 0, max_verifiers, config.verifiers);
        else if (option == "--submissions-per-minute")
            ok = read_int(value, 0, 1000000, config.submissions_per_minute);
        else if (option == "--request-timeout")
            ok = read_int(value, 1, 3600, config.request_seconds);
        else if (option == "--idle-timeout")
            ok = read_int(value, 1, 3600, config.idle_seconds);
        else if (option == "--max-connections")
            ok = read_int(value, 1, 1000000, config.max_connections);
        else if (option == "--allow-origin")
            config.allowed_origins.emplace_back(value);
        else if (option == "--trusted-proxy")
            config.trusted_proxies.emplace_back(value);
        else {
            error = "unknown option: " + std::string(option);
            return false;
        }
        // The text options leave `ok` true whatever they are given, so the test for an empty value
        // is what refuses an empty database, origin or proxy.
        if (!ok || value.empty()) {
            error = "bad value for " + std::string(option) + ": " + std::string(value);
            return false;
        }
    }
    return true;
}
