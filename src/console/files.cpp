// File services over the host's file calls: the DOS names placed where the process entry chose,
// and the wait for a lock that another copy of the program holds, in the program's own delays.
#include "console/files.h"

#include <string>

#include "console/console.h"
#include "host/host.h"

namespace {

bool host_lock_taken = false; // by one open file at a time: the host's lock never nests

host_open_mode host_mode(dos::file_access access) {
    switch (access) {
    case dos::file_access::read:
        return host_open_mode::read;
    case dos::file_access::update:
        return host_open_mode::update;
    case dos::file_access::create:
        return host_open_mode::create;
    }
    return host_open_mode::read;
}

// Tells the player, once, that the file is locked by someone else and the program waits.
void tell_of_the_wait(const dos::program_file& file) {
    char holder[128];
    host_file_lock_holder(file.handle, holder, sizeof holder);
    std::string text = "waiting for " + dos::where_it_is(file.name);
    text += holder[0] != '\0' ? std::string(", which ") + holder + " holds locked"
                              : ", locked by another program";
    dos::report(text.c_str());
}

} // namespace

namespace dos {

program_file::~program_file() {
    if (handle >= 0) host_file_close(handle);
    if (host_locked) {
        host_locked = false;
        host_lock_taken = false;
        host_unlock_shared_files();
    }
}

void open_file(program_file& file, const char* name, file_access access) {
    file.name = name;
    file.handle = host_file_open(file_path(name).c_str(), host_mode(access), &file.missing);
}

std::int64_t file_size(const program_file& file) {
    return host_file_size(file.handle);
}

std::int64_t read_at(const program_file& file, std::int64_t offset, void* bytes,
                     std::size_t count) {
    return host_file_read(file.handle, offset, bytes, count);
}

bool write_at(const program_file& file, std::int64_t offset, const void* bytes, std::size_t count) {
    return host_file_write(file.handle, offset, bytes, count);
}

bool lock_file(program_file& file, bool exclusive) {
    // The tries come closer together at first, then a tenth of a second apart: a writer is
    // usually done within milliseconds, a backup tool may take minutes.
    constexpr unsigned first_retry_ms = 5;
    constexpr unsigned longest_retry_ms = 100;
    constexpr unsigned tell_after_ms = 1000;
    if (!host_lock_taken) {
        host_lock_shared_files(exclusive);
        host_lock_taken = true;
        file.host_locked = true;
    }
    unsigned waited = 0;
    unsigned retry = first_retry_ms;
    for (;;) {
        const host_lock result = host_file_try_lock(file.handle, exclusive);
        if (result != host_lock::busy) return result == host_lock::granted;
        if (waited < tell_after_ms && waited + retry >= tell_after_ms) tell_of_the_wait(file);
        delay(retry);
        waited += retry;
        retry = retry * 2 > longest_retry_ms ? longest_retry_ms : retry * 2;
    }
}

const char* file_problem() {
    return host_file_problem();
}

} // namespace dos
