// Where replays are kept: every won game's replay in "replays" beside the score file, saved
// before its entry, findable from the entry, the newest hundred of the others kept, and a kill
// at any step of a save leaving a whole replay or none, never an entry without its replay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/files.h"
#include "host/posix_files.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "scores/score_file.h"
#include "scratch_dir.h"
#include "shell/program.h"
#include "shell/verify.h"
#include "shell/watch.h"

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(dir, ignored))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The whole program: the menu at difficulty 1, one won game whose last key comes `lead` ms
// after the first, the name typed, the table closed, the program ended.
void schedule_a_won_game(const char* name, int lead = 300) {
    scripted_key_at(2000, plain_key(keycode::esc));
    std::uint64_t at = 5000;
    for (const char c : std::string("Z1S")) scripted_key_at(at += 100, plain_key(c));
    at = 20000;
    scripted_key_at(at, plain_key(keycode::enter));
    scripted_key_at(at += 200, extended_key(scancode::left));
    scripted_key_at(at += static_cast<std::uint64_t>(lead), plain_key(keycode::enter));
    at = 30000;
    for (const char* c = name; *c != '\0'; ++c) scripted_key_at(at += 100, plain_key(*c));
    for (const char c : std::string("\r\rK")) scripted_key_at(at += 1000, plain_key(c));
}

class ReplayStore : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_.add_play_files(TUMBO_PLAY_DIR);
        fresh_program_state();
    }
    void play_a_won_game(const char* name, int lead = 300) {
        fresh_program_state();
        schedule_a_won_game(name, lead);
        ASSERT_EQ(program_main(), exit_normal);
    }
    scratch_dir scratch_{"tumbo-replays"};
};

// The entry's replay has the entry's name and time, and it proves that time; a time outside the
// ten best keeps its replay too, with no name; the same game again is the same file.
TEST_F(ReplayStore, EveryWonGameKeepsAReplayThatProvesItsEntry) {
    play_a_won_game("Ema");
    ASSERT_EQ(names_in("replays").size(), 1u);
    TAB_POLOZKA table[8][10];
    ASSERT_EQ(nacitaj_tabulku(table), 0);
    std::vector<dos::saved_replay> saved = dos::saved_replays();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].replay.name, "Ema");
    EXPECT_EQ(saved[0].replay.time, table[0][0].time);
    EXPECT_EQ(saved[0].replay.level, 1);
    const replay_verdict verdict = verify_replay(file_text(fs::path("replays") / saved[0].file));
    EXPECT_EQ(verdict.outcome, replay_outcome::proved) << verdict.reason;

    play_a_won_game("Ema"); // the same keys at the same moments, the same name
    EXPECT_EQ(names_in("replays").size(), 1u) << "the same game is one file";

    // Ten better times, then a slower game: no entry, but a replay with no name.
    for (auto& entry : table[0]) std::strcpy(entry.time, "0:00:00.1");
    ASSERT_EQ(zapis_tabulku(1, table), 0);
    play_a_won_game("", 900);
    saved = dos::saved_replays();
    ASSERT_EQ(saved.size(), 2u);
    const auto unnamed = std::find_if(saved.begin(), saved.end(),
                                      [](const auto& s) { return s.replay.name.empty(); });
    ASSERT_NE(unnamed, saved.end());
    EXPECT_EQ(verify_replay(file_text(fs::path("replays") / unnamed->file)).outcome,
              replay_outcome::proved);
}

// Of the replays whose games are not in the table, the newest hundred stay: once a score more
// have come, the oldest go.
TEST_F(ReplayStore, TheNewestHundredBeyondTheTableAreKept) {
    play_a_won_game("Old");
    const std::string first = names_in("replays").at(0);
    const std::string text = file_text(fs::path("replays") / first);
    // 125 replays of games that left the table, each a day older than the next.
    for (int i = 0; i < 125; ++i) {
        std::string other = text;
        other.replace(other.find("name Old"), 8, "name X" + std::to_string(i));
        const fs::path file =
            fs::path("replays") / ("1-0000" + std::to_string(i) + ".tumbo-replay");
        std::ofstream(file) << other;
        fs::last_write_time(file,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * (200 - i)));
    }
    play_a_won_game("New");
    const std::vector<std::string> left = names_in("replays");
    EXPECT_EQ(left.size(), 100u + 2u) << "the two in the table and a hundred others";
    EXPECT_NE(std::find(left.begin(), left.end(), "1-0000124.tumbo-replay"), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), "1-00000.tumbo-replay"), left.end())
        << "the oldest went first";
    EXPECT_NE(std::find(left.begin(), left.end(), first), left.end()) << "Old is in the table";
}

// Watched, the game's screens take the replay's keys, not the host's: the host hears of the
// watcher's screen (its keys by role, for on-screen buttons and gamepads) until the table waits
// for the watcher.
TEST_F(ReplayStore, AWatchedGameShowsTheHostTheWatchersScreenUntilTheTable) {
    play_a_won_game("Ema");
    std::vector<dos::saved_replay> saved = dos::saved_replays();
    ASSERT_EQ(saved.size(), 1u);
    fresh_program_state();
    scripted_record_screens();
    scripted_key_at(60000, plain_key(keycode::enter));
    ASSERT_EQ(program_watch(saved[0].replay), exit_normal);
    using enum host_screen;
    EXPECT_EQ(scripted_screens(), (std::vector<host_screen>{watch, table, none}));
}

// An entry a closed tab left with its replay's file name is saved at the next start only when
// the file does not hold it yet: when the tab ended after the replay was saved and before the
// entry was, and not when it ended after both (before it heard that the entry was in). The same
// name and time in the table already, from another win with its own replay, is that win's.
TEST_F(ReplayStore, AnEntryLeftWithItsReplayIsSavedOnlyWhenTheFileLacksIt) {
    play_a_won_game("Jo");
    const std::string replay = names_in("replays").at(0);
    const std::string text = file_text(fs::path("replays") / replay);
    TAB_POLOZKA won[8][10];
    ASSERT_EQ(nacitaj_tabulku(won), 0);
    const std::string time = won[0][0].time;
    struct left_case {
        const char* when;
        bool entry_in_the_file;
        bool an_equal_win_before;
        int entries_after;
    };
    const left_case cases[] = {
        {"after the entry was saved", true, false, 1},
        {"between the replay and the entry", false, false, 1},
        {"between the replay and the entry, an equal win in the table", false, true, 2},
        {"after the entry was saved, an equal win in the table", true, true, 2},
    };
    for (const left_case& c : cases) {
        SCOPED_TRACE(c.when);
        fs::remove("tumbo.tab");
        fs::remove_all("replays");
        fs::create_directory("replays");
        std::ofstream(fs::path("replays") / replay) << text;
        TAB_POLOZKA table[8][10];
        ASSERT_EQ(nacitaj_tabulku(table), 0);
        int rank = 0;
        if (c.an_equal_win_before) {
            // Its own replay: the same header, other keys (another file name).
            std::ofstream(fs::path("replays") / "1-other.tumbo-replay") << text;
            std::strcpy(table[0][rank].name, "Jo");
            std::strcpy(table[0][rank++].time, time.c_str());
        }
        if (c.entry_in_the_file) {
            std::strcpy(table[0][rank].name, "Jo");
            std::strcpy(table[0][rank].time, time.c_str());
        }
        ASSERT_EQ(zapis_tabulku(1, table), 0);
        fresh_program_state();
        host_unsaved_entry left{1, {}, "Jo", {}};
        std::strcpy(left.time, time.c_str());
        std::strcpy(left.replay, replay.c_str());
        scripted_leave_unsaved_entry(left);
        scripted_key_at(2000, plain_key(keycode::esc));
        scripted_key_at(6000, plain_key('K'));
        ASSERT_EQ(program_main(), exit_normal);
        ASSERT_EQ(nacitaj_tabulku(table), 0);
        int entries = 0;
        for (const TAB_POLOZKA& entry : table[0]) entries += std::strcmp(entry.name, "Jo") == 0;
        EXPECT_EQ(entries, c.entries_after);
    }
}

// A kill before each step of the save of a won game (and so after each one): the score file
// is whole, an entry it holds always has its replay, and once the next game has been saved no
// temporary file is left.
int steps_until_kill = 0;
TEST_F(ReplayStore, AKillAtEveryStepOfTheSaveLeavesNoEntryWithoutItsReplay) {
    bool finished = false;
    int step = 1;
    for (; !finished; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 200) << "the save never finished";
        fs::remove_all("replays");
        fs::remove("tumbo.tab");
        const pid_t child = ::fork();
        if (child == 0) {
            fresh_program_state();
            scripted_set_end(scripted_end::exiting);
            schedule_a_won_game("Kim");
            steps_until_kill = step;
            // Counting from the name's Enter, so that each step of the table's save is a kill.
            test_seam::set_file_step_hook([](const char*) {
                if (scripted_now() >= 33000 && --steps_until_kill == 0) ::kill(::getpid(), SIGKILL);
                return true;
            });
            program_main();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        finished = WIFEXITED(status);

        TAB_POLOZKA table[8][10];
        ASSERT_EQ(nacitaj_tabulku(table), 0);
        if (std::strcmp(table[0][0].name, "Kim") == 0) {
            const auto saved = dos::saved_replays();
            ASSERT_EQ(saved.size(), 1u) << "an entry without its replay";
            EXPECT_EQ(saved[0].replay.name, "Kim");
        }
        play_a_won_game("Lea", 500);
        for (const std::string& name : names_in("replays"))
            EXPECT_EQ(name.find(".tumbo-part"), std::string::npos) << name;
    }
    EXPECT_GT(step, 20) << "the replay's and the entry's steps were all killed at";
}

} // namespace
