// Start-up and exit of the whole program.
#pragma once

#include <cstdint>

// The program's exit statuses, as DOS reports them.
inline constexpr int exit_normal = 0;
inline constexpr int exit_replay_diverged = 1;    // a replay watched does not play to its end
inline constexpr int exit_table_unreadable = 253; // the menu's table view cannot load the file
inline constexpr int exit_table_unusable = 254;   // a won game cannot be ranked or saved
inline constexpr int exit_graphics_failure = 255; // graphics mode did not start

// Starts graphics mode: 0 when it runs, otherwise the graphics library's error code, whose
// message has then been printed on the text screen.
std::int16_t init_graf();
// Leaves graphics mode and prints the credits block (the normal end, and a quit from outside).
void show_credits();
// The whole run, from graphics start-up to the credits: what each host's process entry runs.
int program_main();

// Switches for tests only, never called by the program or a host.
namespace test_seam {
// program_main goes straight to the menu, as if the intro had been skipped with a key.
void skip_intro(bool skipped);
} // namespace test_seam
