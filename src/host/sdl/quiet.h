// While SDL looks for a sound card or a display, the libraries it tries (ALSA, Wayland) write
// their complaints about what is missing straight to stderr. The program has its own word for
// a failure that matters, so stderr points at /dev/null while such a search runs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

struct quiet_stderr {
    int saved = -1;
    quiet_stderr() {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        saved = ::dup(STDERR_FILENO);
        if (saved >= 0) ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~quiet_stderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;
};
