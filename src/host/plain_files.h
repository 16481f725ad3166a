// The files a process entry reads and writes for its caller (tumbo-headless's script, log and
// shots, a replay to watch): regular files only, opened without ever blocking, so that a FIFO
// or a device given under such a name is an error at once, never a wait for ever or a read
// without end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opens `path` for writing from its start (truncated, made with mode 0666 less the umask when
// missing). Null when it cannot be, or is not a regular file; *problem then says why.
std::FILE* open_regular_for_writing(const std::string& path, std::string* problem);

// Reads the whole regular file `path` into *text, refusing one larger than `limit` bytes.
// false with *problem when it cannot.
bool read_regular_file(const std::string& path, std::size_t limit, std::string* text,
                       std::string* problem);
