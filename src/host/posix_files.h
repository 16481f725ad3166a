// The program's files over a POSIX system's descriptors: the host.h file calls that every host
// on such a system shares (the window, the scripted runner, Emscripten's file system).
#pragma once

// Called, when set, after each whole file host_write_whole_file has written (a replay saved),
// with its path: a host's world-table sender looks at it then.
void set_whole_file_written(void (*written)(const char* path));

// Switches for tests only, never called by the program or a host.
namespace test_seam {

// Called before every system call of the file calls with the call's name ("open", "lock",
// "size", "read", "write", "sync", "close", "rename", "mkdir", "remove"). Returning false fails
// that call as the system would, before it is made; a hook that ends the process stands for a kill
// there.
using file_step_hook = bool (*)(const char* call);
void set_file_step_hook(file_step_hook hook); // null: none

} // namespace test_seam
