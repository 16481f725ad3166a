// Which address a request comes from, for the rate limit: the connection's peer, or behind a
// trusted reverse proxy the client that proxy names in X-Forwarded-For.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `peer` is the connection's address; `forwarded_for` the X-Forwarded-For headers' values
// joined with commas (empty without one); `trusted` the proxies whose header is believed. The
// result is an IPv4 address, or an IPv6 address cut to its /64 network (the block one
// subscriber is given), in its usual text form.
std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted);
