// The per-address bucket of submissions.
#include "server/rate_limit.h"

#include <cmath>
#include <vector>

namespace {

// Keeps a token bucket per address in one map under the limiter's lock. Each call first drops the
// buckets that are full again, if a sweep is due; a submission then refills its own bucket from
// the time elapsed and takes one token, or learns how long to wait.
constexpr std::int64_t minute_ms = 60'000;
constexpr std::int64_t sweep_every_ms = 5'000;

// At 10 a minute, a bucket left with 9 tokens holds 9.5 after 3000 ms; the cap keeps a long
// silence from saving up more than one minute's worth.
double refilled(const rate_limiter& limiter, const rate_bucket& bucket, std::int64_t now_ms) {
    double rate = limiter.per_minute / double(minute_ms);
    double tokens = bucket.tokens + double(now_ms - bucket.updated_ms) * rate;
    return std::min(tokens, double(limiter.per_minute));
}

// Forgets every address whose bucket is full again: it is as if it had never sent anything.
void sweep(rate_limiter& limiter, std::int64_t now_ms) {
    if (now_ms - limiter.swept_ms < sweep_every_ms) return;
    limiter.swept_ms = now_ms;
    std::erase_if(limiter.buckets, [&](const auto& item) {
        return refilled(limiter, item.second, now_ms) >= limiter.per_minute;
    });
}

} // namespace

int rate_take(rate_limiter& limiter, std::string_view address, std::int64_t now_ms) {
    if (limiter.per_minute <= 0) return 0;
    std::lock_guard guard(limiter.lock);
    sweep(limiter, now_ms);
    auto [place, fresh] = limiter.buckets.try_emplace(std::string(address));
    // The new bucket is counted in the size already, so it must be erased again or refused
    // addresses would still grow the map.
    if (fresh && limiter.buckets.size() > limiter.max_addresses) {
        limiter.buckets.erase(place);
        return int(sweep_every_ms / 1000);
    }
    rate_bucket& bucket = place->second;
    bucket.tokens = fresh ? limiter.per_minute : refilled(limiter, bucket, now_ms);
    bucket.updated_ms = now_ms;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    // With 0.25 tokens at 10 a minute, 0.75 * 60000 / 10 is 4500 ms, rounded up to 5 seconds.
    double wait_ms = (1 - bucket.tokens) * minute_ms / limiter.per_minute;
    return std::max(1, static_cast<int>(std::ceil(wait_ms / 1000)));
}

std::size_t rate_remembered(rate_limiter& limiter, std::int64_t now_ms) {
    std::lock_guard guard(limiter.lock);
    sweep(limiter, now_ms);
    return limiter.buckets.size();
}
