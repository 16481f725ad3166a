// A fresh directory for one test, the current directory while it lives (the program reads and
// writes its files there), then removed with everything in it. Each one has a name of its own,
// so tests of several builds can run side by side.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

struct scratch_dir {
    explicit scratch_dir(const char* prefix) : previous(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error(
                "cannot make a scratch directory", pattern,
                std::error_code(errno, std::generic_category()));
        path = pattern;
        std::filesystem::current_path(path);
    }
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        // A test may have taken its own rights away to see a failure.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    // Copies every file of the built game's data (the pictures) in.
    void add_play_files(const std::filesystem::path& play_dir) const {
        for (const auto& item : std::filesystem::directory_iterator(play_dir))
            std::filesystem::copy(item.path(), path / item.path().filename());
    }

    std::filesystem::path previous;
    std::filesystem::path path;
};
