// Watching a replay: the won game as it was played, screen for screen and beep for beep, at
// the watcher's pace, then the table as the player met it. Nothing is written.
#include "shell/watch.h"

#include <array>

#include "console/console.h"
#include "console/files.h"
#include "game/play.h"
#include "scores/ranking.h"
#include "scores/score_file.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "shell/program.h"

// Plays one replay's game on the graphics screen and turns the outcome into an exit status; a
// separate lookup finds the saved replay behind a score table entry. The lookup needs no graphics
// and hands over a record of the kind that `program_watch` takes.
int program_watch(const replay_record& replay) {
    if (init_graf() != 0) dos::exit(exit_graphics_failure);
    nastav_farby(rgb_paleta.data());
    std::array<char, 10> time_text = {'9', ':', '5', '9', ':', '5', '9', '.', '9', '\0'};
    dos::play_back(replay, dos::playback::watch);
    try {
        const auto level = static_cast<std::int16_t>(replay.level);
        // A game that ends unsolved shows no table but still counts as a normal end.
        if (hra(level, time_text.data()) == game_solved)
            vykresli_watched_entry(level, time_text.data(), replay.name.c_str());
    } catch (const dos::replay_diverged& diverged) {
        // Graphics mode closes first, since `puts` is for the text screen.
        closegraph();
        dos::puts(("The replay does not play to its end: " + diverged.reason + ".").c_str());
        return exit_replay_diverged;
    }
    closegraph();
    return exit_normal;
}

// `*replay` is written only on success, `*problem` only on failure.
bool find_replay_of_entry(int level, int rank, replay_record* replay, std::string* problem) {
    TAB_POLOZKA table[score_levels][score_entries];
    if (level < 1 || level > score_levels || rank < 1 || rank > score_entries) {
        *problem = "the table has the levels 1 to 8 and the ranks 1 to 10";
        return false;
    }
    if (read_score_table(table) != 0) {
        *problem = "there is no score table to look in (" + dos::where_it_is("tumbo.tab") + ")";
        return false;
    }
    // Level and rank count from 1: level 4, rank 1 is `table[3][0]`.
    const TAB_POLOZKA& entry = table[level - 1][rank - 1];
    for (dos::saved_replay& saved : dos::saved_replays()) {
        // When several saved replays share level, time and name, the first in the list is taken.
        if (saved.replay.level == level && saved.replay.time == entry.time &&
            saved.replay.name == entry.name) {
            *replay = std::move(saved.replay);
            return true;
        }
    }
    *problem = "entry " + std::to_string(rank) + " of level " + std::to_string(level) + " (" +
               entry.name + ", " + entry.time + ") has no replay";
    return false;
}
