// The score file "tumbo.tab" in the current directory: 80 records of 26 bytes, level by level,
// with no header. A load reads it whole (creating it with default records the first time); a
// write replaces one level's 260 bytes.
//
// A write never updates the file in place: the whole new file goes to a temporary file in the
// same directory, which is flushed to the disk and then renamed over "tumbo.tab" (over the file
// itself where "tumbo.tab" is a symbolic link). A crash, a kill or a power cut therefore leaves
// either the old file or the new one, never a torn mixture. The other seven levels are copied
// byte for byte from the file as it is at the moment of writing.
#include "scores/score_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"

namespace {

constexpr const char* file_name = "tumbo.tab";

// Where the score file is: "tumbo.tab" in the directory the program was given for it.
std::string score_path() {
    return dos::file_path(file_name);
}
constexpr std::size_t record_bytes = sizeof(TAB_POLOZKA);
constexpr std::size_t level_bytes = record_bytes * score_entries;
constexpr std::size_t file_bytes = level_bytes * score_levels;
static_assert(level_bytes == 260 && file_bytes == 2080);
static_assert(sizeof(TAB_POLOZKA[score_levels][score_entries]) == file_bytes);

using file_image = std::array<TAB_POLOZKA, score_levels * score_entries>;

// " B R I X", its terminator and seven spaces; "9:59:59.9" and its terminator.
constexpr TAB_POLOZKA default_entry() {
    TAB_POLOZKA entry{};
    constexpr char name[] = " B R I X";
    constexpr char time[] = "9:59:59.9";
    for (char& c : entry.name) c = ' ';
    for (std::size_t i = 0; i < sizeof name; ++i) entry.name[i] = name[i];
    for (std::size_t i = 0; i < sizeof time; ++i) entry.time[i] = time[i];
    return entry;
}

file_image default_image() {
    file_image image;
    image.fill(default_entry());
    return image;
}

// Reads the records the stream holds, at most 80; a record cut short by the end of the file
// counts as missing, and missing records keep the default entry. false on a read error.
bool read_records(std::FILE* file, file_image& image) {
    image = default_image();
    std::size_t whole = std::fread(image.data(), record_bytes, image.size(), file);
    if (std::ferror(file)) return false;
    if (whole < image.size()) image[whole] = default_entry(); // the torn tail, if any
    return true;
}

// A text field that holds no terminator gets one in its last byte; a terminated field and the
// bytes after its terminator are left as they are.
template <std::size_t N> void terminate_field(char (&field)[N]) {
    if (std::memchr(field, '\0', N) == nullptr) field[N - 1] = '\0';
}

// Writes all of `bytes` to the descriptor, however the system splits the writes.
bool write_all(int fd, const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t written = ::write(fd, next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Creates the missing file with 80 default records. O_EXCL: a file that appeared meanwhile is
// never truncated. A file left half-written by a failed write is removed again.
bool create_default_file() {
    const std::string path = score_path();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return errno == EEXIST;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    const TAB_POLOZKA entry = default_entry();
    bool ok = true;
    for (std::size_t i = 0; i < file_bytes / record_bytes && ok; ++i)
        ok = std::fwrite(&entry, record_bytes, 1, file) == 1;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// Makes the directory entry of a rename durable. Best effort: the new file is already in place.
void sync_directory_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file that "tumbo.tab" names. A score file reached through a symbolic link is replaced
// where it lies, so that the link keeps leading to the scores instead of being replaced by a
// copy of them. Empty when the link cannot be followed.
std::string file_to_replace() {
    const std::string path = score_path();
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char* target = ::realpath(path.c_str(), nullptr);
    if (target == nullptr) return {};
    std::string resolved = target;
    std::free(target);
    return resolved;
}

// Writes the image to a fresh temporary file beside the score file, with the old file's owner
// where the system allows it and its permission bits, syncs it and renames it over the score
// file. The temporary file never outlives a failure.
bool replace_file(const file_image& image, const struct stat& old_file) {
    const std::string path = file_to_replace();
    if (path.empty()) return false;
    std::string temp_name = path + ".XXXXXX";
    int fd = ::mkstemp(temp_name.data());
    if (fd < 0) return false;
    // Only root (or an owner keeping its own file) may do this; anyone else keeps their own
    // owner and group, which is what a user's own write would have given anyway.
    [[maybe_unused]] int owner_kept = ::fchown(fd, old_file.st_uid, old_file.st_gid);
    bool ok = ::fchmod(fd, old_file.st_mode & 07777) == 0 &&
              write_all(fd, image.data(), file_bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && test_seam::score_file_before_rename(temp_name.c_str()) &&
         ::rename(temp_name.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp_name.c_str());
        return false;
    }
    sync_directory_of(path);
    return true;
}

bool continue_to_rename(const char*) {
    return true;
}

} // namespace

test_seam::score_file_hook test_seam::score_file_before_rename = continue_to_rename;

// 0: the table holds the file's records. -1: the file was missing and could not be created.
// -2: it exists (or was just created) but cannot be read; an existing file that cannot be read
// is never replaced by defaults. A short file gives default entries for its missing records, a
// long one is read for its first 2080 bytes, and every name and time comes out terminated.
std::int16_t nacitaj_tabulku(TAB_POLOZKA (*table)[10]) {
    const std::string path = score_path();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno != ENOENT) return -2;
        if (!create_default_file()) return -1;
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return -2;
    }
    file_image image;
    bool ok = read_records(file, image);
    std::fclose(file);
    if (!ok) return -2;

    for (TAB_POLOZKA& entry : image) {
        terminate_field(entry.name);
        terminate_field(entry.time);
    }
    std::memcpy(table, image.data(), file_bytes);
    return 0;
}

// 0: row `level` - 1 was written over that level's block. -1: the file could not be opened for
// update (missing, not writable, or a level outside 1..8); nothing was created or changed.
// -2: a failure after that open; "tumbo.tab" is then as it was before the call.
std::int16_t zapis_tabulku(std::int16_t level, TAB_POLOZKA (*table)[10]) {
    const std::string path = score_path();
    if (level < 1 || level > score_levels) return -1;
    // The update open comes first: it is what refuses a missing file or one the user may not
    // write, before anything is created beside it.
    std::FILE* file = std::fopen(path.c_str(), "rb+");
    if (file == nullptr) return -1;

    struct stat status {};
    file_image image;
    bool ok = ::fstat(::fileno(file), &status) == 0 && read_records(file, image);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) return -2;

    std::memcpy(&image[static_cast<std::size_t>(level - 1) * score_entries], table[level - 1],
                level_bytes);
    return replace_file(image, status) ? 0 : -2;
}
