// The contract every host keeps for the program's waits, as one table of cases run on the host
// under test: through the console's waits, which every host shares, over the host's own clock,
// key stamps, sleep and quit request. A driver stands for the world outside the program: it
// types a key or asks for a quit at a moment of the host's clock.
#pragma once

#include <cstdint>
#include <string>

struct wait_contract_driver {
    // Whether the host's clock is virtual (the scripted host): a key typed for a moment then
    // arrives at it, and every figure is exact. On a real host a key arrives a little after the
    // moment asked for; the cases then judge it by the moment the host stamped on it, and allow
    // a wake-up to come late by the margin below (never early).
    bool exact;
    std::int64_t late_margin_ms;
    // Types Enter at host_now_ms() == host_ms (or as soon after as the driver can).
    void (*type_enter_at)(std::int64_t host_ms);
    // Asks the program to end at host_ms, as closing the window or a signal does.
    void (*request_quit_at)(std::int64_t host_ms);
    // One line of the report ("case NAME: passed", "case NAME: FAILED: why", "contract: ...").
    void (*report)(const std::string& line);
};

// Runs every case but the quit, one after another, reporting each; returns how many failed.
int run_wait_contract(const wait_contract_driver& driver);

// The last case: a quit asked for while getch waits for a key must end the program at once,
// through the console's quit handler. The handler reports the case and then the summary,
// "contract: all passed" or "contract: N failed", counting `failures_so_far` too, and the
// program ends with status 0. Returns only when the quit was not acted on, after reporting so.
void run_quit_case(const wait_contract_driver& driver, int failures_so_far);
