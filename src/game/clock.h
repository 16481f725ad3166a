// The game clock: a stopwatch on the time of day, written as h:mm:ss.t.
#pragma once

#include <cstdint>

void zisti_cas(char* time_text, const char* base_time, std::int16_t restart);
