// The waits' contract in the real window: the desktop host runs the cases as its program, and a
// key for a case is typed into the window through the X server (xdotool) at the case's moment,
// so it comes in as a player's would. The quit comes as a signal. Run by window_contract_test.sh.
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "console/console.h"
#include "host/host.h"
#include "host/sdl/sdl_host.h"
#include "wait_contract.h"

extern char** environ;

namespace {

void sleep_until_host_ms(std::int64_t ms) {
    for (std::int64_t left = ms - host_now_ms(); left > 0; left = ms - host_now_ms())
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

void type_enter() {
    const char* argv[] = {"xdotool", "key", "Return", nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return;
    int status = 0;
    waitpid(child, &status, 0);
}

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const wait_contract_driver window_driver{
    false,
    250,
    [](std::int64_t ms) {
        std::thread([ms] {
            sleep_until_host_ms(ms);
            type_enter();
        }).detach();
    },
    [](std::int64_t ms) {
        std::thread([ms] {
            sleep_until_host_ms(ms);
            kill(getpid(), SIGTERM);
        }).detach();
    },
    report,
};

int contract_program() {
    static std::array<std::uint8_t, host_screen_width * host_screen_height> pixels{};
    static std::array<std::uint8_t, host_dac_bytes> dac{};
    static std::uint32_t generation = 1;
    const host_frame frame{pixels.data(), dac.data(), &generation, nullptr};
    const char* message = nullptr;
    if (host_open_display(frame, &message) != 0) {
        report(std::string("contract: no window: ") + message);
        return 2;
    }
    report("contract: window open");
    dos::getch(); // the test's go-ahead: the window has the keyboard from here on
    run_quit_case(window_driver, run_wait_contract(window_driver));
    return 1;
}

} // namespace

int main() {
    sdl_host_run(contract_program);
}
