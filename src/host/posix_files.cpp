// The host.h file calls over POSIX descriptors: regular files only, opened without ever
// blocking, positioned reads, whole writes flushed to the disk, and advisory locks that are
// tried, never waited for (the console waits between tries, through the host's waits).
#include "host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

test_seam::file_step_hook step_hook = nullptr;
void (*whole_file_written)(const char* path) = nullptr;
std::string problem = "no problem";

void note_problem(int error) {
    problem = std::strerror(error);
}

// The test switch's say before a system call; false fails the call with EIO.
bool step_allowed(const char* call) {
    if (step_hook == nullptr || step_hook(call)) return true;
    errno = EIO;
    return false;
}

// O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one for ever. It changes
// nothing for the reads and writes of a regular file.
constexpr int always = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int open_existing(const char* path, host_open_mode mode) {
    return ::open(path, (mode == host_open_mode::read ? O_RDONLY : O_RDWR) | always);
}

// A missing file is made with O_EXCL, which follows no symbolic link: a link whose target is
// missing is left as it is. A file another copy made in between is opened as it is.
int open_or_create(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | always, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    return open_existing(path, host_open_mode::update);
}

// The bytes the process may still write up to `end` under its file size limit (ulimit -f);
// writing past it would kill the process with SIGXFSZ or cut the write short.
bool within_size_limit(std::int64_t end) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return end <= static_cast<std::int64_t>(limit.rlim_cur);
}

} // namespace

int host_file_open(const char* path, host_open_mode mode, bool* missing) {
    *missing = false;
    if (!step_allowed("open")) {
        note_problem(errno);
        return -1;
    }
    const int fd =
        mode == host_open_mode::create ? open_or_create(path) : open_existing(path, mode);
    if (fd < 0) {
        *missing = errno == ENOENT;
        note_problem(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        problem = "not a regular file";
        return -1;
    }
    return fd;
}

void host_file_close(int handle) {
    step_allowed("close"); // a close always happens; the hook may only end the process first
    ::close(handle);
}

std::int64_t host_file_size(int handle) {
    struct stat status {};
    if (!step_allowed("size") || ::fstat(handle, &status) != 0) {
        note_problem(errno);
        return -1;
    }
    return status.st_size;
}

std::int64_t host_file_read(int handle, std::int64_t offset, void* bytes, std::size_t count) {
    if (!step_allowed("read")) {
        note_problem(errno);
        return -1;
    }
    auto* next = static_cast<char*>(bytes);
    std::int64_t total = 0;
    while (count > 0) {
        const ssize_t got = ::pread(handle, next, count, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            note_problem(errno);
            return -1;
        }
        if (got == 0) break;
        next += got;
        total += got;
        count -= static_cast<std::size_t>(got);
    }
    return total;
}

bool host_file_write(int handle, std::int64_t offset, const void* bytes, std::size_t count) {
    if (!within_size_limit(offset + static_cast<std::int64_t>(count))) {
        problem = "the file size limit (ulimit -f) is too small";
        return false;
    }
    ssize_t written = -1;
    do {
        if (!step_allowed("write")) {
            note_problem(errno);
            return false;
        }
        written = ::pwrite(handle, bytes, count, static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    // A short write of a regular file means a full disk: the bytes that did go are the start of
    // what was meant, and the write counts as failed.
    if (written != static_cast<ssize_t>(count)) {
        if (written < 0) {
            note_problem(errno);
        } else {
            problem = "the disk is full";
        }
        return false;
    }
#ifndef TUMBO_FUZZ_BUILD // fuzzing writes thousands of files a second to a scratch directory
    if (!step_allowed("sync") || ::fsync(handle) != 0) {
        note_problem(errno);
        return false;
    }
#endif
    return true;
}

host_lock host_file_try_lock(int handle, bool exclusive) {
    for (;;) {
        if (!step_allowed("lock")) break;
        if (::flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return host_lock::granted;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return host_lock::busy;
        // A file system without locks grants every one: a single process is safe without them.
        if (errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP) return host_lock::granted;
        break;
    }
    note_problem(errno);
    return host_lock::failed;
}

// Linux lists every lock in /proc/locks with its holder's process and the file's device and
// inode ("1: FLOCK  ADVISORY  WRITE 4242 08:02:131073 0 EOF"); the holder's name is in
// /proc/PID/comm. Elsewhere nothing is told.
void host_file_lock_holder(int handle, char* text, std::size_t size) {
    if (size == 0) return;
    text[0] = '\0';
    struct stat status {};
    if (::fstat(handle, &status) != 0) return;
    char where[64];
    std::snprintf(where, sizeof where, "%02x:%02x:%ju", major(status.st_dev), minor(status.st_dev),
                  static_cast<std::uintmax_t>(status.st_ino));
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return;
    char line[256];
    long holder = -1;
    while (holder < 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        if (std::strstr(line, "->") != nullptr) continue; // a waiter, not a holder
        long pid = 0;
        char device[64] = {};
        if (std::sscanf(line, "%*s %*s %*s %*s %ld %63s", &pid, device) == 2 &&
            std::strcmp(device, where) == 0 && pid > 0 && pid != ::getpid())
            holder = pid;
    }
    std::fclose(locks);
    if (holder < 0) return;
    char name[64] = {};
    const std::string comm = "/proc/" + std::to_string(holder) + "/comm";
    if (std::FILE* in = std::fopen(comm.c_str(), "re")) {
        if (std::fgets(name, sizeof name, in) != nullptr) name[std::strcspn(name, "\n")] = '\0';
        std::fclose(in);
    }
    if (name[0] != '\0') {
        std::snprintf(text, size, "process %ld (%s)", holder, name);
    } else {
        std::snprintf(text, size, "process %ld", holder);
    }
}

const char* host_file_problem() {
    return problem.c_str();
}

bool host_make_directory(const char* path) {
    if (!step_allowed("mkdir")) {
        note_problem(errno);
        return false;
    }
    if (::mkdir(path, 0700) == 0) return true;
    if (errno == EEXIST) {
        struct stat status {};
        if (::stat(path, &status) == 0 && S_ISDIR(status.st_mode)) return true;
        problem = "not a directory";
        return false;
    }
    note_problem(errno);
    return false;
}

void host_list_directory(const char* path, host_directory_entry each, void* context) {
    DIR* listing = ::opendir(path);
    if (listing == nullptr) return;
    const int dir_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status {};
        if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        each(entry->d_name, static_cast<std::int64_t>(status.st_mtime), context);
    }
    ::closedir(listing);
}

namespace {

// ".tumbo-part.PID.N": a name no player would give a file, with the process that made it.
constexpr char part_mark[] = ".tumbo-part.";

std::string directory_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Removes the temporary files that writers killed before their rename left in `dir`.
void remove_abandoned_parts(const std::string& dir) {
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    const int dir_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, part_mark, sizeof part_mark - 1) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name + sizeof part_mark - 1, &end, 10);
        if (pid <= 0 || end == nullptr || *end != '.') continue;
        if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // its writer may still be at work
        ::unlinkat(dir_fd, name, 0);
    }
    ::closedir(listing);
}

} // namespace

bool host_write_whole_file(const char* path, const void* bytes, std::size_t count) {
    static unsigned serial = 0;
    const std::string dir = directory_part(path);
    remove_abandoned_parts(dir);
    const std::string part =
        dir + "/" + part_mark + std::to_string(::getpid()) + "." + std::to_string(++serial);
    const int fd =
        step_allowed("open")
            ? ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644)
            : -1;
    if (fd < 0) {
        note_problem(errno);
        return false;
    }
    const bool written = host_file_write(fd, 0, bytes, count);
    const bool closed = step_allowed("close") && ::close(fd) == 0;
    if (!written || !closed || !step_allowed("rename") || ::rename(part.c_str(), path) != 0) {
        if (written && closed) note_problem(errno);
        ::unlink(part.c_str());
        return false;
    }
#ifndef TUMBO_FUZZ_BUILD
    // The rename is on the disk once the directory is.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
#endif
    if (whole_file_written != nullptr) whole_file_written(path);
    return true;
}

void set_whole_file_written(void (*written)(const char* path)) {
    whole_file_written = written;
}

bool host_remove_file(const char* path) {
    if (step_allowed("remove") && ::unlink(path) == 0) return true;
    note_problem(errno);
    return false;
}

void test_seam::set_file_step_hook(file_step_hook hook) {
    step_hook = hook;
}
