// Directories for the fuzz targets. The program reads and writes its files in the current
// directory, and libFuzzer keeps relative paths to its corpus, so a target works in a scratch
// directory of its process's own and goes back after every input.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// The process's scratch directory, made on first use as /tmp/PREFIX-XXXXXX and removed when the
// fuzzer ends (a crash keeps it for a look). Every call in one process gets the same directory.
inline const std::string& fuzz_scratch_dir(const char* prefix) {
    static const std::string dir = [prefix] {
        std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(name.data())) std::abort();
        return name;
    }();
    static const struct remover {
        ~remover() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } remove_at_exit;
    return dir;
}

// The current directory is `dir` while this lives, and the previous one again afterwards.
class inside_dir {
  public:
    explicit inside_dir(const std::string& dir) : back_(open(".", O_RDONLY | O_DIRECTORY)) {
        if (back_ < 0 || chdir(dir.c_str()) != 0) std::abort();
    }
    ~inside_dir() {
        if (fchdir(back_) != 0) std::abort();
        close(back_);
    }
    inside_dir(const inside_dir&) = delete;
    inside_dir& operator=(const inside_dir&) = delete;

  private:
    int back_;
};
