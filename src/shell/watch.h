// Watching a replay in the window, on the page or in the scripted runner.
#pragma once

#include "console/replay.h"

// The replay's game from its fade up to its table, at the host's pace: Esc ends the program,
// p pauses, + and - double and halve the speed. Never writes the score file or a replay. The
// exit status: 0, or exit_replay_diverged when the game goes where the replay does not.
int program_watch(const replay_record& replay);
