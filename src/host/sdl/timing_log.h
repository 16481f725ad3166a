// The timing log that benchmarks and tests read: with TUMBO_TIMING_LOG=FILE in the environment
// the host writes one line per event to FILE, milliseconds since the start first.
#pragma once

// Once, at start; does nothing without TUMBO_TIMING_LOG. Its first line, "0.000 zero-at
// SECONDS.MICROS", gives the wall-clock time of the log's zero.
void timing_log_open();
void timing_log_close(); // at the end of the process
// "MS what [A] [B]": A and B only when not negative. Lines come whole from any thread.
void log_timing(const char* what, int a = -1, int b = -1);
