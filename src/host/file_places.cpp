// Choosing the pictures' and the score file's directories from the command line, the current
// directory, the binary's own place and the XDG base directories.
#include "host/file_places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// An empty dir stands for the current directory, so the bare name comes back; adding a slash there
// would point at the root instead.
std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Works on the text alone: "/usr/bin" gives "/usr", "/usr" gives "/", and a name without a slash
// gives ".". A trailing slash is all that "a/b/" loses.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// stat follows symbolic links, so a link to a regular file counts, while a directory of that name
// does not.
bool holds(const std::string& dir, const char* name) {
    struct stat info {};
    return stat(joined(dir.empty() ? "." : dir, name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

place_clues clues_from_process() {
    place_clues clues;
    char path[PATH_MAX];
    // readlink adds no terminator, so the text is taken by its length. On failure binary_path
    // stays empty, and choose_file_places then has no installed directories to try.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) clues.binary_path.assign(path, static_cast<std::size_t>(length));
    clues.xdg_data_home = environment("XDG_DATA_HOME");
    clues.home = environment("HOME");
    // An empty HOME is treated like an unset one.
    if (clues.home.empty()) {
        if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
            clues.home = user->pw_dir;
    }
    if (getcwd(path, sizeof path) != nullptr) clues.current_dir = path;
    return clues;
}

std::string user_score_dir(const place_clues& clues) {
    const bool xdg_usable = !clues.xdg_data_home.empty() && clues.xdg_data_home[0] == '/';
    const std::string data_home =
        xdg_usable ? clues.xdg_data_home : joined(clues.home, ".local/share");
    return joined(data_home, "tumbo");
}

file_places choose_file_places(const place_clues& clues, const std::string& given_folder,
                               const char* probe_picture) {
    file_places places;
    // When only the probe succeeds, given_folder is empty, and both directories become "", the
    // current directory. A given folder is taken without looking for the picture in it.
    if (!given_folder.empty() || holds("", probe_picture)) {
        places.picture_dir = given_folder;
        places.score_dir = given_folder;
        places.from_one_folder = true;
        return places;
    }
    if (!clues.binary_path.empty()) {
        const std::string bin_dir = parent_of(clues.binary_path);
        // For /opt/bin/tumbo these are /opt/share/tumbo and then /opt/bin/play.
        places.picture_dirs_tried = {joined(parent_of(bin_dir), "share/tumbo"),
                                     joined(bin_dir, "play")};
    }
    for (const std::string& dir : places.picture_dirs_tried) {
        if (holds(dir, probe_picture)) {
            places.picture_dir = dir;
            break;
        }
    }
    // After this, picture_dir is empty only when the binary's path is unknown.
    if (places.picture_dir.empty() && !places.picture_dirs_tried.empty())
        places.picture_dir = places.picture_dirs_tried.front();
    places.score_dir = user_score_dir(clues);
    return places;
}

std::string make_private_dir(const std::string& dir) {
    if (dir.empty()) return "";
    struct stat info {};
    if (stat(dir.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? "" : dir + " exists and is not a directory";
    const std::string parent = parent_of(dir);
    // mkdir makes one level only, so the parents come first; the recursion ends at a path that
    // exists, at "/" or at ".".
    if (parent != dir && parent != "." && parent != "/") {
        const std::string problem = make_private_dir(parent);
        if (!problem.empty()) return problem;
    }
    // EEXIST counts as success: another process may have made the directory since the stat, or the
    // recursion did when dir ends in a slash.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + dir + ": " + std::strerror(errno);
    return "";
}
