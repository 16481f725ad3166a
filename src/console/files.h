// File services: the program's own files (the pictures and the score file), opened by their DOS
// names in the places the process entry chose, read and written at byte offsets, and locked
// against other copies of the program. Everything that touches the disk is a host call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/replay.h"

namespace dos {

enum class file_access {
    read,   // read only
    update, // read and write; the file must exist
    create, // read and write; a missing file is created empty (mode 0666 less the umask)
};

// An open file of the program's, closed (and so unlocked) when it goes. `handle` is -1 when the
// open failed; `missing` then tells whether there was no file of that name at all.
struct program_file {
    int handle = -1;
    bool missing = false;
    bool host_locked = false; // the host's lock around lock_file is held for this file
    const char* name = "";    // the DOS name it was opened by

    program_file() = default;
    program_file(const program_file&) = delete;
    program_file& operator=(const program_file&) = delete;
    ~program_file();
    explicit operator bool() const { return handle >= 0; }
};

// Opens the program's file `name` ("pozadie.tmb", "tumbo.tab") where file_path places it.
// Only a regular file opens; a symbolic link is followed to one. A FIFO, a device or a
// directory of that name counts as a file that cannot be opened, at once: no open ever blocks.
void open_file(program_file& file, const char* name, file_access access);

// The file's size in bytes, -1 when it cannot be told.
std::int64_t file_size(const program_file& file);

// Reads up to `count` bytes from `offset`: the number read (fewer at the end of the file),
// -1 on a read error.
std::int64_t read_at(const program_file& file, std::int64_t offset, void* bytes, std::size_t count);

// Writes `count` bytes at `offset` in one step and flushes them to the disk (see
// host_file_write: a write within one page is whole or not there at all after a kill).
bool write_at(const program_file& file, std::int64_t offset, const void* bytes, std::size_t count);

// An advisory lock on the file itself (its inode, so every symbolic or hard link to it shares
// the lock), shared for readers, exclusive for a writer; released when the file is closed. A
// lock another process holds is waited for as long as it takes, in the program's own waits:
// after a second the player is told who holds it (where the system tells), and a quit request
// that comes meanwhile is acted on once the work on the file is done (see hold_quit). false
// only when the file cannot be locked at all. The host's lock on its shared files
// (host_lock_shared_files) is taken first, and let go when the file is closed.
bool lock_file(program_file& file, bool exclusive);

// Why the last file service that failed did, in words for the player.
const char* file_problem();

// ---- The replays, in "replays" beside the score file ----
// Each is a file of its own, named from its level, its time and its bytes
// ("8-0012345-5f3a9c1e.tumbo-replay"), so that the same game saved twice is one file.

// Saves the replay crash-safe (see host_write_whole_file), the directory made when missing;
// *file receives its name. false, with file_problem, when it could not be saved; never while a
// replay is played back.
bool save_replay(const replay_record& replay, std::string* file);

struct saved_replay {
    std::string file;     // its name in the directory
    std::int64_t changed; // when it was saved, in seconds
    replay_record replay; // its header and tokens
};
// Every replay in the directory that reads, in no particular order.
std::vector<saved_replay> saved_replays();
bool remove_replay(const std::string& file);
// How many replay files the directory holds, read or not.
std::size_t replays_kept();
// The path of a replay file of the directory.
std::string replay_path(const std::string& file);

} // namespace dos
