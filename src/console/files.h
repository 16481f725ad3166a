// File services: the program's own files (the pictures and the score file), opened by their DOS
// names in the places the process entry chose, read and written at byte offsets, and locked
// against other copies of the program.
//
// Only regular files are ever opened. A FIFO, a device, a socket or a directory under one of
// the program's names counts as a file that cannot be opened, at once: no open ever blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

enum class file_access {
    read,   // read only
    update, // read and write; the file must exist
    create, // read and write; a missing file is created empty (mode 0666 less the umask)
};

// An open file of the program's, closed (and so unlocked) when it goes. `fd` is -1 when the
// open failed; `missing` then tells whether there was no file of that name at all.
struct program_file {
    int fd = -1;
    bool missing = false;
    bool host_locked = false; // the host's lock around lock_file is held for this file

    program_file() = default;
    program_file(const program_file&) = delete;
    program_file& operator=(const program_file&) = delete;
    ~program_file();
    explicit operator bool() const { return fd >= 0; }
};

// Opens the program's file `name` ("pozadie.tmb", "tumbo.tab") where file_path places it.
// A symbolic link is followed; what it leads to must be a regular file too.
void open_file(program_file& file, const char* name, file_access access);

// The file's size in bytes, -1 when it cannot be told.
std::int64_t file_size(const program_file& file);

// Reads up to `count` bytes from `offset`: the number read (fewer at the end of the file),
// -1 on a read error.
std::int64_t read_at(const program_file& file, std::int64_t offset, void* bytes, std::size_t count);

// Writes `count` bytes at `offset` with one system call and flushes them to the disk. A write
// of at most one page that does not cross a page boundary is whole or not there at all when
// the process is killed, and readers holding the shared lock never see half of it.
bool write_at(const program_file& file, std::int64_t offset, const void* bytes, std::size_t count);

// An advisory lock on the file itself (its inode, so every symbolic or hard link to it shares
// the lock), shared for readers, exclusive for a writer; released when the file is closed. A
// lock that another process holds for longer than lock_patience_ms is not waited for any
// longer: false, and the caller treats the file as unusable. Where the platform has no locks
// (a browser's file system, one process) the lock is always granted. The host's lock on its
// shared files (host_lock_shared_files) is taken first, and let go when the file is closed.
bool lock_file(program_file& file, bool exclusive);
inline constexpr unsigned lock_patience_ms = 3000;

// Removes temporary copies "NAME.XXXXXX" that earlier versions of the program, killed while
// writing, left beside the file (or beside what its symbolic link leads to). Best effort.
void remove_leftover_copies(const char* name);

} // namespace dos

// Switches for tests only, never called by the program or a host.
namespace test_seam {

// How long a lock is waited for; 0 restores lock_patience_ms.
void set_lock_patience(unsigned ms);

// Called before every system call of these services with the call's name ("open", "lock",
// "size", "read", "write", "sync", "close", "remove"). Returning false fails that call as the
// system would, before it is made; a hook that ends the process stands for a kill there.
using file_step_hook = bool (*)(const char* call);
void set_file_step_hook(file_step_hook hook); // null: none

} // namespace test_seam
