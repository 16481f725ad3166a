// The timing log: one line per event, each written whole with one call, from whichever thread
// saw the event.
#include "host/sdl/timing_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

std::FILE* timing_log = nullptr;
const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

} // namespace

void timing_log_open() {
    if (const char* file = std::getenv("TUMBO_TIMING_LOG"); file != nullptr && *file != '\0') {
        timing_log = std::fopen(file, "w");
    }
    if (timing_log == nullptr) return;
    // The wall-clock time of the log's zero, so that a measurement can count from the exec.
    const auto since_zero = std::chrono::steady_clock::now() - started;
    const auto zero = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_zero);
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(zero.time_since_epoch()).count();
    std::fprintf(timing_log, "0.000 zero-at %lld.%06lld\n", static_cast<long long>(us / 1000000),
                 static_cast<long long>(us % 1000000));
}

void timing_log_close() {
    if (timing_log != nullptr) std::fclose(timing_log);
}

void log_timing(const char* what, int a, int b) {
    if (timing_log == nullptr) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    char line[160];
    int length = std::snprintf(line, sizeof line, "%.3f %s", ms, what);
    if (a >= 0 && length > 0)
        length += std::snprintf(line + length, sizeof line - length, " %d", a);
    if (b >= 0 && length > 0)
        length += std::snprintf(line + length, sizeof line - length, " %d", b);
    std::fprintf(timing_log, "%s\n", line);
    std::fflush(timing_log);
}
