// The game clock: a stopwatch on the time of day, written as h:mm:ss.t.
#pragma once

#include <cstdint>

#include "console/console.h"

// Writes base_time plus the time since the clock start into the digits of time_text (bytes 0,
// 2, 3, 5, 6 and 8; the separators and the terminator must already be there). A non-zero
// restart first takes the present moment as the clock start. From ten hours on the text reads
// "9:59:59.9", the worst time, since one hour digit cannot hold more, and it goes on reading so
// until the next start, however long the run lasts.
void zisti_cas(char* time_text, const char* base_time, std::int16_t restart);

// The time of day at which the text zisti_cas writes can next change: the next whole tenth of
// a second since the clock start, after the present reading. A loop that shows the clock need
// not look at it again before then.
dos::time_of_day next_clock_change();

inline constexpr char zero_time[10] = "0:00:00.0";
inline constexpr char worst_time[10] = "9:59:59.9";
