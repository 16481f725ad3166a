// Stand-in until this room's code lands.
#include "host/script_host.h"

#include <cstdlib>

// Answers the host calls and the scripted controls with constants and keeps no state between
// calls: virtual time stays at 0, the time of day at 12:00, and polling finds no key. Control
// leaves the ordinary way only in host_wait_key and host_exit, which throw.
int host_open_display(const host_frame&, const char**) { return 0; }
void host_close_display() {}
bool host_poll_key(host_key*) { return false; }
host_key host_wait_key() { throw scripted_out_of_keys{}; }
void host_delay(unsigned) {}
host_time host_time_of_day() { return {12, 0, 0, 0}; }
void host_sound_on(unsigned) {}
void host_sound_off() {}
void host_write_text(const char*) {}
void host_exit(int status) { throw scripted_exit{status}; }
void host_set_quit_handler(host_quit_handler) {}

void scripted_reset(host_time) {}
void scripted_set_end(scripted_end) {}
void scripted_key_at(std::uint64_t, host_key) {}
void scripted_type_at(std::uint64_t, const char*) {}
void scripted_shot_at(std::uint64_t, const std::string&) {}
void scripted_log_to(const std::string&) {}
void scripted_request_quit_at(std::uint64_t) {}
std::uint64_t scripted_now() { return 0; }
bool scripted_display_open() { return false; }
const std::vector<std::string>& scripted_log() {
    // Static, so the reference handed out stays valid after the call returns.
    static std::vector<std::string> log;
    return log;
}
const std::string& scripted_output() {
    static std::string output;
    return output;
}
