// The score file "tumbo.tab": 80 records of 26 bytes, level by level, with no header. A load
// reads it whole (creating it with default records the first time); a write replaces one
// level's 260 bytes.
//
// How a write stays whole. The file is updated in place, never replaced: it keeps its inode,
// so every hard link and symbolic link keeps showing the scores, its owner, its mode and any
// bytes past 2080 stay as they are, and a directory the player may not write is no obstacle.
// A level's block is written with one system call, and all 2080 bytes lie in the file's first
// page: the kernel copies a write into the page cache page by page and stops a killed process
// only between pages, so a kill leaves the old block or the new one, never half of each, and
// the write is flushed to the disk before the lock is let go. A table cut short at a record's
// end is first made whole, again with one write of the first page. No other file is ever made,
// renamed or removed.
//
// What is written. Only a file that holds a score table is ever written: an empty one, or one
// whose records each hold a name and a time that end within their fields, in the characters a
// name or a time is typed in (or none: what a crash leaves is often zeros). Anything else under
// the name (a symbolic link from a game folder into one of the player's own files, say) is left
// as it is and the player is told.
//
// How two copies of the program share it. Every load holds a shared lock and every write an
// exclusive one on the file itself, so links lead to the same lock. A write reads the level
// under its lock and changes it there (see update_level), so two games that finish together
// both keep their entries. A lock another process holds is waited for as long as it takes.
#include "scores/score_file.h"

#include <array>
#include <cstring>

#include "console/console.h"
#include "console/files.h"

namespace {

constexpr const char* file_name = "tumbo.tab";

constexpr std::size_t record_bytes = sizeof(TAB_POLOZKA);
constexpr std::size_t level_bytes = record_bytes * score_entries;
constexpr std::size_t file_bytes = level_bytes * score_levels;
static_assert(level_bytes == 260 && file_bytes == 2080);
static_assert(sizeof(TAB_POLOZKA[score_levels][score_entries]) == file_bytes);
static_assert(file_bytes <= 4096, "the whole table must fit one page to be written whole");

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

// Reads the records the file holds, at most 80; a record cut short by the end of the file
// counts as missing, and missing records keep the default entry. false on a read error;
// *size receives the file's length.
bool read_records(const dos::program_file& file, file_image& image, std::int64_t* size) {
    image = default_image();
    *size = dos::file_size(file);
    if (*size < 0) return false;
    const std::int64_t got = dos::read_at(file, 0, image.data(), file_bytes);
    if (got < 0) return false;
    const auto whole = static_cast<std::size_t>(got) / record_bytes;
    if (whole < image.size()) image[whole] = default_entry(); // the torn tail, if any
    return true;
}

// A text field that holds no terminator gets one in its last byte; a terminated field and the
// bytes after its terminator are left as they are.
template <std::size_t N> void terminate_field(char (&field)[N]) {
    if (std::memchr(field, '\0', N) == nullptr) field[N - 1] = '\0';
}

void terminate_entries(TAB_POLOZKA* entries, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        terminate_field(entries[i].name);
        terminate_field(entries[i].time);
    }
}

// Creates the missing file, or fills an empty one (the trace of a first creation that was cut
// short), with 80 default records, under the exclusive lock so that two first runs agree.
bool create_default_file() {
    dos::program_file file;
    dos::open_file(file, file_name, dos::file_access::create);
    if (!file || !dos::lock_file(file, true)) return false;
    const std::int64_t size = dos::file_size(file);
    if (size != 0) return size > 0; // someone else created it meanwhile
    const file_image image = default_image();
    return dos::write_at(file, 0, image.data(), file_bytes);
}

enum class load_result { loaded, missing, unusable };

// Reads the whole file under the shared lock. An empty file counts as a missing one.
load_result load_image(file_image& image) {
    dos::program_file file;
    dos::open_file(file, file_name, dos::file_access::read);
    if (!file) return file.missing ? load_result::missing : load_result::unusable;
    if (!dos::lock_file(file, false)) return load_result::unusable;
    std::int64_t size = 0;
    if (!read_records(file, image, &size)) return load_result::unusable;
    return size == 0 ? load_result::missing : load_result::loaded;
}

// A text field as the program writes it: its characters (codes 32..127, those a name or a time
// is typed in) up to a terminator within the field; what follows the terminator is free.
bool reads_as_field(const unsigned char* field, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        if (field[i] == 0) return true;
        if (field[i] < 32 || field[i] > 127) return false;
    }
    return false;
}

// Whether `size` bytes of a file, the first of them in `bytes`, hold a score table: nothing,
// whole records (a table cut short), or 80 records and whatever follows them.
bool holds_a_score_table(const file_image& image, std::int64_t size) {
    if (size < static_cast<std::int64_t>(file_bytes) && size % record_bytes != 0) return false;
    const std::size_t records = size < static_cast<std::int64_t>(file_bytes)
                                    ? static_cast<std::size_t>(size) / record_bytes
                                    : image.size();
    for (std::size_t r = 0; r < records; ++r) {
        const auto* record = reinterpret_cast<const unsigned char*>(&image[r]);
        if (!reads_as_field(record, sizeof image[r].name) ||
            !reads_as_field(record + sizeof image[r].name, sizeof image[r].time))
            return false;
    }
    return true;
}

bool copy_row(TAB_POLOZKA* row, void* table) {
    std::memcpy(row, table, level_bytes);
    return true;
}

} // namespace

// 0: the table holds the file's records. -1: the file was missing (or empty) and could not be
// created. -2: it exists but cannot be read (or is not a regular file); an existing file that
// cannot be read is never replaced by defaults. A short file gives default entries for its
// missing records, a long one is read for its first 2080 bytes, and every name and time comes
// out terminated.
std::int16_t read_score_table(TAB_POLOZKA (*table)[10]) {
    file_image image;
    const load_result loaded = load_image(image);
    if (loaded == load_result::missing) return -1;
    if (loaded != load_result::loaded) return -2;
    terminate_entries(image.data(), image.size());
    std::memcpy(table, image.data(), file_bytes);
    return 0;
}

std::int16_t nacitaj_tabulku(TAB_POLOZKA (*table)[10]) {
    file_image image;
    load_result loaded = load_image(image);
    if (loaded == load_result::missing && dos::watching_a_replay()) {
        image = default_image(); // watching a replay makes no file: the defaults are shown
        loaded = load_result::loaded;
    } else if (loaded == load_result::missing) {
        if (!create_default_file()) return -1;
        loaded = load_image(image);
    }
    if (loaded != load_result::loaded) return -2;
    terminate_entries(image.data(), image.size());
    std::memcpy(table, image.data(), file_bytes);
    return 0;
}

std::int16_t zapis_tabulku(std::int16_t level, TAB_POLOZKA (*table)[10]) {
    if (level < 1 || level > score_levels) return -1;
    return update_level(level, copy_row, table[level - 1]);
}

namespace {

std::int16_t update_locked_level(std::int16_t level, level_edit edit, void* context) {
    // The update open comes first: it is what refuses a missing file or one the user may not
    // write, before anything else is touched.
    dos::program_file file;
    dos::open_file(file, file_name, dos::file_access::update);
    if (!file) return -1;
    if (!dos::lock_file(file, true)) return -2;

    file_image image;
    std::int64_t size = 0;
    if (!read_records(file, image, &size)) return -2;
    if (!holds_a_score_table(image, size)) {
        dos::report((dos::where_it_is(file_name) +
                     " does not hold a score table: it is left as it is, and nothing is written")
                        .c_str());
        return -3;
    }
    const std::size_t first = static_cast<std::size_t>(level - 1) * score_entries;
    TAB_POLOZKA* row = &image[first];
    terminate_entries(row, score_entries);
    if (!edit(row, context)) return 0;

    // A short file is made whole (the records it lacked as the load showed them); a whole or
    // longer one has only this level's block written.
    if (size < static_cast<std::int64_t>(file_bytes))
        return dos::write_at(file, 0, image.data(), file_bytes) ? 0 : -2;
    return dos::write_at(file, static_cast<std::int64_t>(first * record_bytes), row, level_bytes)
               ? 0
               : -2;
}

} // namespace

std::int16_t update_level(std::int16_t level, level_edit edit, void* context) {
    if (level < 1 || level > score_levels) return -1;
    // A quit request that comes while the file is waited for or written is acted on after.
    dos::hold_quit(true);
    const std::int16_t result = update_locked_level(level, edit, context);
    dos::hold_quit(false);
    return result;
}
