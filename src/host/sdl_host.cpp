// Stand-in until this room's code lands.
#include <cstdlib>

#include "host/host.h"

// Answers each host call at once with a fixed result and keeps no state; only host_exit has an
// effect.
int host_open_display(const host_frame&, const char**) { return 0; }
void host_close_display() {}
bool host_poll_key(host_key*) { return false; }
host_key host_wait_key() { return {27, 0, false}; }
void host_delay(unsigned) {}
// Two readings are always equal, so a loop waiting for this clock to advance would not end.
host_time host_time_of_day() { return {12, 0, 0, 0}; }
void host_sound_on(unsigned) {}
void host_sound_off() {}
void host_write_text(const char*) {}
// Does not return: std::exit runs atexit handlers and static destructors first.
void host_exit(int status) { std::exit(status); }
void host_set_quit_handler(host_quit_handler) {}
