// Watching a replay in the window, on the page or in the scripted runner.
#pragma once

#include <string>

#include "console/replay.h"

// The replay's game from its fade up to its table, at the host's pace: Esc ends the program,
// p pauses, + and - double and halve the speed. Never writes the score file or a replay. The
// exit status: 0, or exit_replay_diverged when the game goes where the replay does not.
int program_watch(const replay_record& replay);

// The replay of entry `rank` (1..10) of `level`'s row in the player's own table: the saved
// replay with the entry's level, time and name. false with *problem when there is none (an
// entry from before replays were kept, a default entry).
bool find_replay_of_entry(int level, int rank, replay_record* replay, std::string* problem);
