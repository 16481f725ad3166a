// Watching a replay: the won game as it was played, screen for screen and beep for beep, at
// the watcher's pace, then the table as the player met it. Nothing is written.
#include "shell/watch.h"

#include <array>

#include "console/console.h"
#include "game/play.h"
#include "scores/ranking.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "shell/program.h"

int program_watch(const replay_record& replay) {
    if (init_graf() != 0) dos::exit(exit_graphics_failure);
    nastav_farby(rgb_paleta.data());
    std::array<char, 10> time_text = {'9', ':', '5', '9', ':', '5', '9', '.', '9', '\0'};
    dos::play_back(replay, dos::playback::watch);
    try {
        const auto level = static_cast<std::int16_t>(replay.level);
        if (hra(level, time_text.data()) == 1)
            vykresli_watched_entry(level, time_text.data(), replay.name.c_str());
    } catch (const dos::replay_diverged& diverged) {
        closegraph();
        dos::puts(("The replay does not play to its end: " + diverged.reason + ".").c_str());
        return exit_replay_diverged;
    }
    closegraph();
    return exit_normal;
}
