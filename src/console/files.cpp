// File services over the system's descriptors: regular files only, opened without ever
// blocking, positioned reads and whole writes, advisory locks with a bounded wait.
#include "console/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "host/host.h"

namespace {

unsigned lock_patience = dos::lock_patience_ms;
test_seam::file_step_hook step_hook = nullptr;
bool host_lock_taken = false; // by one open file at a time: the host's lock never nests

// The test switch's say before a system call; false fails the call with EIO.
bool step_allowed(const char* call) {
    if (step_hook == nullptr || step_hook(call)) return true;
    errno = EIO;
    return false;
}

int open_flags(dos::file_access access) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one for ever. It has
    // no effect on the reads and writes of a regular file.
    const int always = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    switch (access) {
    case dos::file_access::read:
        return O_RDONLY | always;
    case dos::file_access::update:
        return O_RDWR | always;
    case dos::file_access::create:
        return O_RDWR | O_CREAT | always;
    }
    return O_RDONLY | always;
}

void sleep_ms(unsigned ms) {
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

std::string directory_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string base_name_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "NAME." and six letters or digits, the names mkstemp gave the old temporary copies.
bool is_leftover_copy(const char* entry, const std::string& name) {
    const std::size_t length = std::strlen(entry);
    if (length != name.size() + 7 || std::strncmp(entry, name.c_str(), name.size()) != 0 ||
        entry[name.size()] != '.')
        return false;
    for (std::size_t i = name.size() + 1; i < length; ++i) {
        const char c = entry[i];
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

void remove_copies_in(const std::string& directory, const std::string& name) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_leftover_copy(entry->d_name, name)) continue;
        const std::string path =
            directory == "." ? std::string(entry->d_name) : directory + entry->d_name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (step_allowed("remove")) ::unlink(path.c_str());
    }
    ::closedir(listing);
}

} // namespace

namespace dos {

program_file::~program_file() {
    if (fd >= 0) {
        step_allowed("close"); // a close always happens; the hook may only end the process first
        ::close(fd);
    }
    if (host_locked) {
        host_locked = false;
        host_lock_taken = false;
        host_unlock_shared_files();
    }
}

void open_file(program_file& file, const char* name, file_access access) {
    file.missing = false;
    if (!step_allowed("open")) return;
    const std::string path = file_path(name);
    const int fd = ::open(path.c_str(), open_flags(access), 0666);
    if (fd < 0) {
        file.missing = errno == ENOENT;
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return;
    }
    file.fd = fd;
}

std::int64_t file_size(const program_file& file) {
    if (!step_allowed("size")) return -1;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return -1;
    return status.st_size;
}

std::int64_t read_at(const program_file& file, std::int64_t offset, void* bytes,
                     std::size_t count) {
    if (!step_allowed("read")) return -1;
    auto* next = static_cast<char*>(bytes);
    std::int64_t total = 0;
    while (count > 0) {
        const ssize_t got = ::pread(file.fd, next, count, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        next += got;
        total += got;
        count -= static_cast<std::size_t>(got);
    }
    return total;
}

bool write_at(const program_file& file, std::int64_t offset, const void* bytes, std::size_t count) {
    ssize_t written = -1;
    do {
        if (!step_allowed("write")) return false;
        written = ::pwrite(file.fd, bytes, count, static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    // A short write of a regular file means a full disk or a size limit: the bytes that did go
    // are the start of what was meant, and the caller reports the write as failed.
    if (written != static_cast<ssize_t>(count)) return false;
#ifndef TUMBO_FUZZ_BUILD // fuzzing writes thousands of files a second to a scratch directory
    if (!step_allowed("sync") || ::fsync(file.fd) != 0) return false;
#endif
    return true;
}

bool lock_file(program_file& file, bool exclusive) {
    constexpr unsigned retry_ms = 5;
    if (!host_lock_taken) {
        host_lock_shared_files(exclusive);
        host_lock_taken = true;
        file.host_locked = true;
    }
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (unsigned waited = 0;; waited += retry_ms) {
        if (!step_allowed("lock")) return false;
        if (::flock(file.fd, operation) == 0) return true;
        if (errno == EINTR) continue;
        // A file system without locks grants every one: a single process is safe without them.
        if (errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP) return true;
        if (errno != EWOULDBLOCK || waited >= lock_patience) return false;
        sleep_ms(retry_ms);
    }
}

void remove_leftover_copies(const char* name) {
    const std::string path = file_path(name);
    remove_copies_in(directory_of(path), base_name_of(path));
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
    char* target = ::realpath(path.c_str(), nullptr);
    if (target == nullptr) return;
    const std::string resolved = target;
    std::free(target);
    remove_copies_in(directory_of(resolved), base_name_of(resolved));
}

} // namespace dos

namespace test_seam {

void set_lock_patience(unsigned ms) {
    lock_patience = ms == 0 ? dos::lock_patience_ms : ms;
}

void set_file_step_hook(file_step_hook hook) {
    step_hook = hook;
}

} // namespace test_seam
