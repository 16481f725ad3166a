// The waits' contract on the page: the web host runs the cases as its program. A key for a case
// is asked of the test at the case's moment of the page's clock, and the test presses it through
// the browser's input, so that it comes in by the page's own key path as a player's would; the
// quit is asked the way the page asks for one (tests/contract/web_contract.js). Run by the web
// tests (tests/web/web_test.js), which read the report lines.
#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "host/host.h"
#include "wait_contract.h"

extern "C" {
void contract_type_enter_at(double page_ms);
void contract_quit_at(double page_ms);
void contract_report(const char* line);
}

namespace {

// A key comes through the browser's input and the test's connection to it: later after its
// moment than a key typed into the window, and still judged by its stamp.
const wait_contract_driver page_driver{
    false,
    250,
    [](std::int64_t ms) { contract_type_enter_at(static_cast<double>(ms)); },
    [](std::int64_t ms) { contract_quit_at(static_cast<double>(ms)); },
    [](const std::string& line) { contract_report(line.c_str()); },
};

} // namespace

int main() {
    static std::array<std::uint8_t, host_screen_width * host_screen_height> pixels{};
    static std::array<std::uint8_t, host_dac_bytes> dac{};
    static std::uint32_t generation = 1;
    const host_frame frame{pixels.data(), dac.data(), &generation, nullptr};
    const char* message = nullptr;
    host_open_display(frame, &message);
    contract_report("contract: page open");
    dos::getch(); // the test's go-ahead: the page takes its keys from here on
    run_quit_case(page_driver, run_wait_contract(page_driver));
    host_exit(1);
}
