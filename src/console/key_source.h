// Where the console's waits take their time and keys from: the host, or a replay played back in
// its place (on a virtual clock for a proof, or on the host's clock at a chosen speed for a
// player to watch). The waits' rules (waits.cpp) are the same for both. The recording of a
// game's replay happens here too, as keys are taken. Inside the console only.
#pragma once

#include <cstdint>

#include "host/keys.h"

namespace dos::source {

std::int64_t now_ms();
// The time of day in milliseconds since midnight, and the same in hundredths counted on from
// the first reading without the wrap at midnight (for the replay's timeline).
std::int64_t ms_of_day(std::int64_t now);
std::int64_t hundredths_since_start(std::int64_t now);

// How long a tight polling loop's look that found no key waits: a millisecond (see key_source.cpp).
std::int64_t polling_deadline(std::int64_t now);

bool peek_key(host_key* key, std::int64_t* arrived_ms);
// Takes the key peek_key shows; `dropped` when the game reads it only to drop it.
void take_key(bool dropped);
void sleep(std::int64_t deadline_ms, bool for_key);
bool quit_requested();
int wake_lateness_ms();

// Takes the time of day now to be `ms` since midnight instead of the wall clock's (for tests on a
// host whose wall clock they cannot set).
void read_time_of_day_as(std::int64_t ms);

// Back to the host, nothing recorded, the clock not read yet.
void reset();

} // namespace dos::source
