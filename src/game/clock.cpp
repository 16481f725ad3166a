// The stopwatch keeps only its start, in the four fields of the DOS time of day. All the
// arithmetic is 16-bit, borrowing and carrying one unit at a time as a clock face would.
#include "game/clock.h"

#include <initializer_list>

#include "console/console.h"

namespace {

std::int16_t start_hour = 0;
std::int16_t start_minute = 0;
std::int16_t start_second = 0;
std::int16_t start_hundredths = 0;
// Set when a run of the clock reaches the cap, until the next start: the time of day wraps
// every 24 hours, so a run of a day and more would otherwise read as a short one again. The
// steady clock, which does not wrap, tells when that has happened between two readings (a
// machine asleep, a program stopped).
bool capped = false;
std::int64_t start_steady_ms = 0;
constexpr std::int64_t cap_ms = 10LL * 60 * 60 * 1000;

// Where the digits stand in a time text "H:MM:SS.T".
constexpr int digit_places[] = {0, 2, 3, 5, 6, 8};

std::int16_t digit(const char* text, int at) {
    return static_cast<std::int16_t>(text[at] - '0');
}
char digit_char(int value) {
    return static_cast<char>('0' + value);
}

} // namespace

void zisti_cas(char* time_text, const char* base_time, std::int16_t restart) {
    if (restart != 0) {
        dos::clock_starts(); // for the replay: when the clock starts, on the game's timeline
        const dos::time_of_day now = dos::gettime();
        start_hour = now.hour;
        start_minute = now.minute;
        start_second = now.second;
        start_hundredths = now.hundredths;
        start_steady_ms = dos::steady_ms();
        capped = false;
    }
    std::int16_t sh = start_hour, sm = start_minute, ss = start_second, sc = start_hundredths;
    const dos::time_of_day now = dos::gettime();

    // Elapsed time: a borrow raises the start's next larger unit.
    std::int16_t c = static_cast<std::int16_t>(now.hundredths - sc);
    if (c < 0) {
        c += 100;
        ++ss;
    }
    std::int16_t s = static_cast<std::int16_t>(now.second - ss);
    if (s < 0) {
        s += 60;
        ++sm;
    }
    std::int16_t m = static_cast<std::int16_t>(now.minute - sm);
    if (m < 0) {
        m += 60;
        ++sh;
    }
    std::int16_t h = static_cast<std::int16_t>(now.hour - sh);
    if (h < 0) h += 24; // a run across midnight

    // Plus the base, whose tenths count as whole tenths: a carry raises its next larger unit.
    std::int16_t bh = digit(base_time, 0);
    std::int16_t bm = static_cast<std::int16_t>(10 * digit(base_time, 2) + digit(base_time, 3));
    std::int16_t bs = static_cast<std::int16_t>(10 * digit(base_time, 5) + digit(base_time, 6));
    const std::int16_t bc = static_cast<std::int16_t>(10 * digit(base_time, 8));
    const std::int64_t base_ms = ((bh * 60LL + bm) * 60 + bs) * 1000 + bc * 10;
    c += bc;
    if (c > 99) {
        c -= 100;
        ++bs;
    }
    s += bs;
    if (s > 59) {
        s -= 60;
        ++bm;
    }
    m += bm;
    if (m > 59) {
        m -= 60;
        ++bh;
    }
    h += bh;

    // One hour digit: longer games read as the worst time rather than wrap, and go on reading
    // so whatever the time of day does later (the game reads the clock all the time it runs).
    if (h >= 10 || dos::steady_ms() - start_steady_ms + base_ms >= cap_ms) capped = true;
    if (capped) {
        for (int at : digit_places) time_text[at] = worst_time[at];
        return;
    }
    time_text[0] = digit_char(h);
    time_text[2] = digit_char(m / 10);
    time_text[3] = digit_char(m % 10);
    time_text[5] = digit_char(s / 10);
    time_text[6] = digit_char(s % 10);
    time_text[8] = digit_char(c / 10); // tenths, truncated
}

dos::time_of_day next_clock_change() {
    constexpr int per_day = 24 * 60 * 60 * 100;
    const auto hundredths = [](int h, int m, int s, int c) {
        return ((h * 60 + m) * 60 + s) * 100 + c;
    };
    const dos::time_of_day now = dos::gettime();
    const int at = hundredths(now.hour, now.minute, now.second, now.hundredths);
    const int start = hundredths(start_hour, start_minute, start_second, start_hundredths);
    // The tenths digit turns over when the time since the start is a whole number of tenths.
    const int to_go = 10 - ((at - start) % 10 + 10) % 10;
    const int next = (at + to_go) % per_day;
    return {static_cast<std::int16_t>(next / 360000), static_cast<std::int16_t>(next / 6000 % 60),
            static_cast<std::int16_t>(next / 100 % 60), static_cast<std::int16_t>(next % 100)};
}
