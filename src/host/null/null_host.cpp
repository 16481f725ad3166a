// The stub host: every function of host.h in a few lines, reaching no machine at all. It proves
// that the seam is the program's whole contract with a host (the program links against this
// and nothing else), it is where a new host starts (docs/HACKING.md), and it is what the
// world-table server links beside the program's rooms: a replay's proof calls none of these.
#include <cstdlib>

#include "host/host.h"

// No screen: the program ends at once with graphics mode's failure.
int host_open_display(const host_frame&, const char** message) {
    *message = "the stub host has no screen";
    return 1;
}
void host_close_display() {}

// A clock that counts every look, so that a wait for a time always ends.
std::int64_t host_now_ms() {
    static std::int64_t now = 0;
    return now++;
}
std::int64_t host_wall_ms_of_day() {
    return 12LL * 60 * 60 * 1000;
}

bool host_peek_key(host_key*, std::int64_t*) {
    return false;
}
void host_take_key() {}
// A wait for a key that cannot come ends the program, as a closed window would.
void host_sleep(std::int64_t deadline_ms, bool) {
    if (deadline_ms == host_forever) host_exit(0);
}
int host_wake_lateness_ms() {
    return 0;
}
bool host_quit_requested() {
    return false;
}

void host_sound_on(unsigned) {}
void host_sound_off() {}
void host_write_text(const char*) {}
void host_write_notice(const char*) {}
void host_exit(int status) {
    std::_Exit(status);
}

void host_lock_shared_files(bool) {}
void host_unlock_shared_files() {}

// No files: each one is missing and none can be made.
int host_file_open(const char*, host_open_mode, bool* missing) {
    *missing = true;
    return -1;
}
void host_file_close(int) {}
std::int64_t host_file_size(int) {
    return -1;
}
std::int64_t host_file_read(int, std::int64_t, void*, std::size_t) {
    return -1;
}
bool host_file_write(int, std::int64_t, const void*, std::size_t) {
    return false;
}
host_lock host_file_try_lock(int, bool) {
    return host_lock::failed;
}
void host_file_lock_holder(int, char* text, std::size_t size) {
    if (size > 0) text[0] = '\0';
}
const char* host_file_problem() {
    return "the stub host has no files";
}
bool host_make_directory(const char*) {
    return false;
}
void host_list_directory(const char*, host_directory_entry, void*) {}
bool host_write_whole_file(const char*, const void*, std::size_t) {
    return false;
}
bool host_remove_file(const char*) {
    return false;
}

void host_keep_unsaved_entry(const host_unsaved_entry&) {}
bool host_take_unsaved_entry(host_unsaved_entry*) {
    return false;
}
void host_set_screen_context(const host_screen_context&) {}
bool host_gamepad_connected() {
    return false;
}
