// The stopwatch on the scripted host's virtual time of day: borrows, carries, the midnight
// wrap, truncated tenths and the ten-hour cap.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/clock.h"
#include "host/script/script_host.h"
#include "program_state.h"

namespace {

struct clock_case {
    const char* what;
    host_time start;
    std::uint64_t elapsed_ms;
    const char* base;
    const char* expected;
};

// Cases print as their description rather than as raw bytes.
void PrintTo(const clock_case& c, std::ostream* os) {
    *os << c.what;
}

constexpr std::uint64_t hour_ms = 3'600'000;
constexpr std::uint64_t minute_ms = 60'000;

const clock_case cases[] = {
    {"read right after the start", {12, 0, 0, 0}, 0, "0:00:00.0", "0:00:00.0"},
    {"across midnight", {23, 59, 59, 50}, 700, "0:00:00.0", "0:00:00.7"},
    {"hundredths and seconds carry", {12, 0, 0, 0}, 150, "0:01:59.9", "0:02:00.0"},
    {"tenths truncated", {12, 0, 0, 0}, 190, "0:00:00.0", "0:00:00.1"},
    {"borrows through every unit", {12, 59, 59, 95}, 100, "0:00:00.0", "0:00:00.1"},
    {"every unit carries into the base",
     {8, 30, 0, 0},
     3 * hour_ms + 45 * minute_ms + 12'340,
     "1:20:50.5",
     "5:06:02.8"},
    {"just under ten hours", {12, 0, 0, 0}, 100, "9:59:59.8", "9:59:59.9"},
    {"ten hours by the base", {12, 0, 0, 0}, 100, "9:59:59.9", "9:59:59.9"},
    {"ten hours five minutes elapsed",
     {6, 0, 0, 0},
     10 * hour_ms + 5 * minute_ms,
     "0:00:00.0",
     "9:59:59.9"},
    // The time of day comes round again after a day: with no reading in between (a machine
    // asleep, a program stopped) only the steady clock tells.
    {"a day and 2.6 s, no reading between",
     {12, 0, 0, 0},
     24 * hour_ms + 2'600,
     "0:00:00.0",
     "9:59:59.9"},
    {"25 hours and 2.6 s, no reading between",
     {12, 0, 0, 0},
     25 * hour_ms + 2'600,
     "0:00:00.0",
     "9:59:59.9"},
};

class ClockTest : public testing::TestWithParam<clock_case> {};

TEST_P(ClockTest, ElapsedPlusBase) {
    const clock_case& c = GetParam();
    scripted_set_end(scripted_end::throwing);
    fresh_scripted_run(c.start);
    char text[10];
    std::memcpy(text, zero_time, sizeof text);
    zisti_cas(text, c.base, 1);
    dos::delay(static_cast<unsigned>(c.elapsed_ms));
    zisti_cas(text, c.base, 0);
    EXPECT_STREQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<clock_case>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A game of a day and more, read as the game reads it all along: once the cap is reached the
// time of day's wrap after 24 hours does not bring a short time back; a new start does.
TEST(Clock, TheCapHoldsForAGameOfADayAndMore) {
    scripted_set_end(scripted_end::throwing);
    fresh_scripted_run({6, 0, 0, 0});
    char text[10];
    std::memcpy(text, zero_time, sizeof text);
    zisti_cas(text, zero_time, 1);
    for (int minutes = 10; minutes <= 25 * 60; minutes += 10) {
        dos::delay(10 * minute_ms);
        zisti_cas(text, zero_time, 0);
        if (minutes >= 10 * 60) {
            ASSERT_STREQ(text, worst_time) << minutes << " minutes";
        }
    }
    dos::delay(static_cast<unsigned>(23 * hour_ms + 1'700)); // 48 h 0 min 1.7 s in all
    zisti_cas(text, zero_time, 0);
    EXPECT_STREQ(text, worst_time);
    zisti_cas(text, zero_time, 1);
    EXPECT_STREQ(text, zero_time);
}

// The wall clock changing under a running game (summer time's end and start, a clock set back
// or forward) moves nothing: the time of day goes on from the steady clock.
TEST(Clock, AChangeOfTheWallClockMovesNoRunningClock) {
    constexpr std::int64_t second_ms = 1000;
    for (const std::int64_t step :
         {-5 * second_ms, -second_ms, -3600 * second_ms, 3600 * second_ms, 24 * 3600 * second_ms}) {
        SCOPED_TRACE(step);
        scripted_set_end(scripted_end::throwing);
        fresh_scripted_run({2, 59, 58, 0});
        char text[10];
        std::memcpy(text, zero_time, sizeof text);
        zisti_cas(text, zero_time, 1);
        scripted_step_wall_clock(step);
        dos::delay(4'800);
        zisti_cas(text, zero_time, 0);
        EXPECT_STREQ(text, "0:00:04.8");
    }
}

TEST(Clock, RestartKeepsOnlyWholeTenthsOfTheBase) {
    scripted_set_end(scripted_end::throwing);
    fresh_scripted_run({12, 0, 0, 0});
    char text[10], base[10];
    std::memcpy(text, zero_time, sizeof text);
    zisti_cas(text, zero_time, 1);
    dos::delay(1'290);
    zisti_cas(text, zero_time, 0);
    EXPECT_STREQ(text, "0:00:01.2");
    std::memcpy(base, text, sizeof base); // frozen, as at a pause
    dos::delay(5'000);
    zisti_cas(text, base, 1);
    dos::delay(1'290);
    zisti_cas(text, base, 0);
    EXPECT_STREQ(text, "0:00:02.4"); // 1.2 + 1.29, the 0.09 of the first run gone
}

TEST(Clock, WritesOnlyTheDigits) {
    scripted_set_end(scripted_end::throwing);
    fresh_scripted_run({12, 0, 0, 0});
    char text[12] = "x:yy-zz,w!";
    text[9] = '\0';
    text[10] = '#';
    zisti_cas(text, "1:23:45.6", 1);
    EXPECT_EQ(std::string(text, 11), std::string("1:23-45,6\0#", 11));
}

} // namespace

// The moment the text can next change: the next whole tenth since the start, also across
// midnight; a reading right on a tenth looks to the one after it.
TEST(Clock, NextChangeIsTheNextWholeTenthSinceTheStart) {
    struct next_case {
        host_time start;
        unsigned elapsed_ms;
        int hour, minute, second, hundredths;
    };
    const next_case cases[] = {
        {{12, 0, 0, 0}, 0, 12, 0, 0, 10},   {{12, 0, 0, 0}, 30, 12, 0, 0, 10},
        {{12, 0, 0, 0}, 100, 12, 0, 0, 20}, {{12, 0, 0, 3}, 95, 12, 0, 0, 13},
        {{23, 59, 59, 95}, 0, 0, 0, 0, 5},  {{12, 0, 59, 97}, 20, 12, 1, 0, 7},
    };
    for (const next_case& c : cases) {
        scripted_set_end(scripted_end::throwing);
        fresh_scripted_run(c.start);
        char text[10];
        std::memcpy(text, zero_time, sizeof text);
        zisti_cas(text, zero_time, 1);
        dos::delay(c.elapsed_ms);
        const dos::time_of_day next = next_clock_change();
        EXPECT_EQ((std::vector<int>{next.hour, next.minute, next.second, next.hundredths}),
                  (std::vector<int>{c.hour, c.minute, c.second, c.hundredths}))
            << "started " << c.start.second << "." << c.start.hundredths << ", " << c.elapsed_ms
            << " ms on";
    }
}
