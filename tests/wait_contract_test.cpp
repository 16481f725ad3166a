// The waits' contract on the scripted host, whose virtual clock makes every figure exact: the
// same table of cases the window and the page run (tests/contract).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "contract/wait_contract.h"
#include "host/script/script_host.h"
#include "program_state.h"

namespace {

std::vector<std::string> lines;

wait_contract_driver scripted_driver() {
    wait_contract_driver driver{};
    driver.exact = true;
    driver.type_enter_at = [](std::int64_t ms) {
        scripted_key_at(static_cast<std::uint64_t>(ms), host_key{13, 0x1c, false});
    };
    driver.request_quit_at = [](std::int64_t ms) {
        scripted_request_quit_at(static_cast<std::uint64_t>(ms));
    };
    driver.report = [](const std::string& line) { lines.push_back(line); };
    return driver;
}

std::string report() {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

TEST(WaitContract, EveryCaseHoldsExactlyOnTheVirtualClock) {
    lines.clear();
    fresh_scripted_run();
    const wait_contract_driver driver = scripted_driver();
    const int failures = run_wait_contract(driver);
    int status = -1;
    try {
        run_quit_case(driver, failures);
    } catch (const scripted_exit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0) << report();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "contract: all passed") << report();
    EXPECT_EQ(lines.size(), 8u) << report(); // six cases, the quit and the summary
}

} // namespace
