// The cases of the waits' contract, each a short run of the console's waits with the keys (and
// the quit) the driver brings in at chosen moments of the host's clock. See wait_contract.h.
#include "wait_contract.h"

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "host/host.h"

namespace {

constexpr int enter = 13;
constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

const wait_contract_driver* driver = nullptr;

std::int64_t now() {
    return dos::steady_ms();
}

struct waiting_key {
    bool there = false;
    std::int64_t arrived = 0;
};

waiting_key key_in_buffer() {
    waiting_key seen;
    host_key key{};
    seen.there = host_peek_key(&key, &seen.arrived);
    return seen;
}

std::string ms(std::int64_t value) {
    return std::to_string(value) + " ms";
}

// Empty when `what` happened at `moment` as the contract wants it to have come at `expected`:
// exactly on a virtual clock, otherwise not before and at most the margin after.
std::string on_time(const char* what, std::int64_t moment, std::int64_t expected) {
    const std::int64_t late = moment - expected;
    if (driver->exact ? late == 0 : late >= 0 && late <= driver->late_margin_ms) return {};
    return std::string(what) + " came at " + ms(late) + " from when it should have";
}

// Reads the Enter a case typed, waiting for it when it has not come yet.
std::string read_the_enter() {
    const int code = dos::getch();
    return code == enter ? std::string() : "getch read " + std::to_string(code) + ", not Enter";
}

// A wait for a key ends when one comes, not at its deadline.
std::string a_key_ends_a_wait_for_one() {
    const std::int64_t start = now();
    driver->type_enter_at(start + 50);
    const int seen = dos::kbhit_within(5000);
    const std::int64_t end = now();
    const waiting_key key = key_in_buffer();
    if (seen == 0 || !key.there) return "kbhit_within(5000) ended without the key";
    if (driver->exact && key.arrived != start + 50)
        return "the key was stamped " + ms(key.arrived - start);
    if (std::string late = on_time("the end of the wait", end, key.arrived); !late.empty())
        return late;
    return read_the_enter();
}

// A key that comes before a wait's deadline counts for it, though it be the last millisecond;
// one that comes at the deadline is left for the next reader.
std::string the_deadline_parts_the_keys() {
    const std::int64_t wait = driver->exact ? 100 : 600;
    const std::int64_t gap = driver->exact ? 1 : 200;
    std::int64_t start = now();
    driver->type_enter_at(start + wait - gap);
    int seen = dos::kbhit_within(static_cast<unsigned>(wait));
    std::int64_t end = now();
    waiting_key key = key_in_buffer();
    if (key.there && key.arrived < start + wait) {
        if (seen == 0)
            return "a key stamped " + ms(key.arrived - start) + " of a " + ms(wait) +
                   " wait was missed";
        if (std::string late = on_time("the end of the wait", end, key.arrived); !late.empty())
            return late;
    } else if (seen != 0) {
        return "a key that came after the deadline counted for the wait";
    }
    if (std::string read = read_the_enter(); !read.empty()) return read;

    start = now();
    driver->type_enter_at(start + wait + (driver->exact ? 0 : gap));
    seen = dos::kbhit_within(static_cast<unsigned>(wait));
    end = now();
    if (seen != 0) return "a key that came at the deadline counted for the wait";
    if (std::string late = on_time("the deadline", end, start + wait); !late.empty()) return late;
    return read_the_enter();
}

// A delay is not cut short by a key; the key waits in the buffer for the program.
std::string a_key_does_not_end_a_delay() {
    const std::int64_t length = driver->exact ? 100 : 300;
    const std::int64_t start = now();
    driver->type_enter_at(start + 30);
    dos::delay(static_cast<unsigned>(length));
    const std::int64_t end = now();
    if (std::string late = on_time("the end of the delay", end, start + length); !late.empty())
        return late;
    if (dos::kbhit() == 0) return "the key typed during the delay is not in the buffer";
    return read_the_enter();
}

// A wait of no time returns at once, whichever kind it is.
std::string a_wait_of_no_time_returns_at_once() {
    const std::int64_t start = now();
    dos::delay(0);
    if (dos::kbhit_within(0) != 0) return "kbhit_within(0) saw a key where none was typed";
    if (dos::kbhit_until(dos::gettime()) != 0)
        return "kbhit_until(now) saw a key where none was typed";
    return on_time("the end of the waits", now(), start);
}

// Delays that follow one another keep their pace: 64 steps of 5 ms (a fade) last 320 ms, the
// lateness of each wake-up made up by the next, where unchained they would add up.
std::string chained_delays_keep_their_pace() {
    const std::int64_t start = now();
    for (int step = 0; step < 64; ++step) dos::delay(5);
    // The first step may count from a deadline of the wait before, within the host's lateness.
    return on_time("the end of 64 delays of 5 ms", now() + host_wake_lateness_ms(), start + 320);
}

// A wait until a time of day past midnight lasts until then, not a day and not none.
std::string a_wait_until_past_midnight() {
    test_seam::read_time_of_day_as(day_ms - 100); // 23:59:59.90
    const dos::time_of_day before = dos::gettime();
    if (before.hour != 23 || before.minute != 59 || before.second != 59 || before.hundredths != 90)
        return "the time of day does not read 23:59:59.90";
    const std::int64_t start = now();
    if (dos::kbhit_until({0, 0, 0, 10}) != 0) return "kbhit_until saw a key where none was typed";
    if (std::string late = on_time("the end of the wait", now(), start + 200); !late.empty())
        return late;
    const dos::time_of_day after = dos::gettime();
    if (after.hour != 0 || after.minute != 0 || after.second != 0 || after.hundredths < 10)
        return "the time of day after the wait is not 00:00:00.1x";
    return {};
}

struct contract_case {
    const char* name;
    std::string (*run)();
};

constexpr std::array cases{
    contract_case{"a key ends a wait for one", a_key_ends_a_wait_for_one},
    contract_case{"the deadline parts the keys", the_deadline_parts_the_keys},
    contract_case{"a key does not end a delay", a_key_does_not_end_a_delay},
    contract_case{"a wait of no time returns at once", a_wait_of_no_time_returns_at_once},
    contract_case{"chained delays keep their pace", chained_delays_keep_their_pace},
    contract_case{"a wait until past midnight", a_wait_until_past_midnight},
};

bool report_case(const char* name, const std::string& failure) {
    driver->report(std::string("case ") + name +
                   (failure.empty() ? ": passed" : ": FAILED: " + failure));
    return failure.empty();
}

void report_summary(int failures) {
    driver->report(failures == 0 ? "contract: all passed"
                                 : "contract: " + std::to_string(failures) + " failed");
}

// ---- the quit case ----
std::int64_t quit_asked_at = 0;
int failures_before_quit = 0;

void on_quit() {
    const bool passed =
        report_case("a quit ends a wait for a key", on_time("the quit", now(), quit_asked_at));
    report_summary(failures_before_quit + (passed ? 0 : 1));
}

} // namespace

int run_wait_contract(const wait_contract_driver& the_driver) {
    driver = &the_driver;
    int failures = 0;
    for (const contract_case& c : cases) {
        if (report_case(c.name, c.run())) continue;
        ++failures;
        while (dos::kbhit() != 0) dos::getch(); // a key the case left must not reach the next
    }
    return failures;
}

void run_quit_case(const wait_contract_driver& the_driver, int failures_so_far) {
    driver = &the_driver;
    failures_before_quit = failures_so_far;
    quit_asked_at = now() + 50;
    dos::set_quit_handler(on_quit);
    driver->request_quit_at(quit_asked_at);
    const int code = dos::getch();
    dos::set_quit_handler(nullptr);
    report_case("a quit ends a wait for a key",
                "getch returned " + std::to_string(code) + " instead of the program ending");
    report_summary(failures_so_far + 1);
}
