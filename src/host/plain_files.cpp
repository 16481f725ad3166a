// Regular files only, for the files a process entry is given by name (see plain_files.h).
#include "host/plain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// O_NONBLOCK: a FIFO without a reader (or writer) would otherwise hold the open for ever. Once
// the file is known to be regular the flag is taken off again; it means nothing for such a
// file anyway.
bool is_regular(int fd, std::string* problem) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        *problem = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *problem = "not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

} // namespace

std::FILE* open_regular_for_writing(const std::string& path, std::string* problem) {
    // Truncation waits until the file is known to be regular: a device must not be touched.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return nullptr;
    }
    if (!is_regular(fd, problem) || ::ftruncate(fd, 0) != 0) {
        if (problem->empty()) *problem = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        *problem = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

bool read_regular_file(const std::string& path, std::size_t limit, std::string* text,
                       std::string* problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return false;
    }
    bool ok = is_regular(fd, problem);
    text->clear();
    char chunk[65536];
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *problem = std::strerror(errno); // a directory opens, but does not read
            ok = false;
        } else if (got == 0) {
            break;
        } else if (text->size() + static_cast<std::size_t>(got) > limit) {
            *problem = "larger than " + std::to_string(limit / (1024 * 1024)) + " MB";
            ok = false;
        } else {
            text->append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return ok;
}
