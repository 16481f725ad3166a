// Readings of the time of day as hundredths since midnight, and when a reading has reached a
// moment: at it or up to 12 hours after it, so that a moment just past midnight is reached
// from one just before.
#pragma once

#include "host/host.h"

inline constexpr int hundredths_per_day = 24 * 60 * 60 * 100;

inline int hundredths_of_day(const host_time& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

// Hundredths from `from` on to the next reading of `to` (0 when they are the same).
inline int hundredths_until(const host_time& from, const host_time& to) {
    const int d = hundredths_of_day(to) - hundredths_of_day(from);
    return d < 0 ? d + hundredths_per_day : d;
}

inline bool time_of_day_reached(const host_time& now, const host_time& t) {
    return hundredths_until(t, now) < hundredths_per_day / 2;
}
