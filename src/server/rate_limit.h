// How many submissions each client address may send: a bucket of N a minute per address,
// kept in this server's memory only while it is refilling (at most a minute after the last).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct rate_bucket {
    double tokens = 0;
    std::int64_t updated_ms = 0;
};

struct rate_limiter {
    int per_minute = 10; // 0: no limit
    // Past this many addresses at once (a flood from everywhere), a new address waits until
    // some are forgotten: the limiter's memory stays bounded (about 100 bytes an address).
    std::size_t max_addresses = 100'000;
    std::mutex lock;
    std::unordered_map<std::string, rate_bucket> buckets;
    std::int64_t swept_ms = 0;
};

// Takes one submission from the address's allowance at `now_ms` (a steady clock). Returns 0
// when it may go ahead, or the whole seconds after which the next one would.
int rate_take(rate_limiter& limiter, std::string_view address, std::int64_t now_ms);

// How many addresses the limiter remembers.
std::size_t rate_remembered(rate_limiter& limiter, std::int64_t now_ms);
