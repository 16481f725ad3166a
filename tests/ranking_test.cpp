// Ranking a won game's time: where it lands in its level's row, what moves, what the file gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/files.h"
#include "host/posix_files.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "scores/ranking.h"
#include "scores/score_file.h"
#include "scratch_dir.h"
#include "screen/graphics.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;
using score_table = TAB_POLOZKA[score_levels][score_entries];

bytes read_bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TAB_POLOZKA entry(const char* name, const char* time) {
    TAB_POLOZKA e{};
    std::memcpy(e.name, name, std::min(std::strlen(name), sizeof e.name - 1));
    std::memcpy(e.time, time, std::min(std::strlen(time), sizeof e.time - 1));
    return e;
}

class Ranking : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_program_state();
        ASSERT_EQ(nacitaj_tabulku(table_), 0); // a fresh file of defaults
    }
    // Puts one level's row into the file and keeps the whole table in table_.
    void store_row(std::int16_t level, const std::array<TAB_POLOZKA, 10>& row) {
        std::memcpy(table_[level - 1], row.data(), sizeof(TAB_POLOZKA) * 10);
        ASSERT_EQ(zapis_tabulku(level, table_), 0);
    }
    struct whole_table {
        score_table rows;
    };
    whole_table loaded() {
        whole_table table{};
        EXPECT_EQ(nacitaj_tabulku(table.rows), 0);
        return table;
    }
    scratch_dir scratch_{"tumbo-ranking"};
    score_table table_{};
};

std::array<TAB_POLOZKA, 10> ten_times() {
    std::array<TAB_POLOZKA, 10> row;
    for (int p = 0; p < 10; ++p) {
        std::string name = "player" + std::to_string(p);
        std::string time = "0:0" + std::to_string(p) + ":30.0";
        row[static_cast<std::size_t>(p)] = entry(name.c_str(), time.c_str());
    }
    return row;
}

// The name typed is "AB"; the first Enter ends it and the second closes the table.
TEST_F(Ranking, NewTimeLandsAtTheFirstPlaceNotBetterThanIt) {
    struct ranking_case {
        const char* label;
        bool defaults; // a row of defaults, else ten_times()
        const char* time;
        int rank;
    };
    const ranking_case cases[] = {
        {"any time beats the defaults", true, "0:00:12.3", 0},
        {"the worst time ties the defaults and goes above them", true, "9:59:59.9", 0},
        {"better than all", false, "0:00:29.9", 0},
        {"equal to the fourth, placed above it", false, "0:03:30.0", 3},
        {"between the ninth and the tenth", false, "0:09:00.0", 9},
        {"equal to the tenth", false, "0:09:30.0", 9},
    };
    for (const ranking_case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh_scripted_run();
        std::array<TAB_POLOZKA, 10> before{};
        if (c.defaults) {
            ::unlink("tumbo.tab"); // the next load makes a fresh file of defaults
            std::memcpy(before.data(), loaded().rows[4], sizeof before);
        } else {
            before = ten_times();
            store_row(5, before);
        }
        scripted_type_at(0, "AB\r\r");
        ASSERT_EQ(zotried_tabulku(5, c.time), 0);

        const whole_table after = loaded();
        for (int p = 0; p < 10; ++p) {
            SCOPED_TRACE(p);
            const TAB_POLOZKA& expected = p < c.rank    ? before[static_cast<std::size_t>(p)]
                                          : p == c.rank ? entry("AB", c.time)
                                                        : before[static_cast<std::size_t>(p - 1)];
            EXPECT_STREQ(after.rows[4][p].name, expected.name);
            EXPECT_STREQ(after.rows[4][p].time, expected.time);
        }
    }
}

TEST_F(Ranking, EqualTimesPutTheNewOneAboveThemAll) {
    std::array<TAB_POLOZKA, 10> row = ten_times();
    row[2] = entry("tie a", "0:02:00.0");
    row[3] = entry("tie b", "0:02:00.0");
    row[4] = entry("tie c", "0:02:00.0");
    store_row(2, row);
    scripted_type_at(0, "NEW\r\r");
    ASSERT_EQ(zotried_tabulku(2, "0:02:00.0"), 0);
    const whole_table after = loaded();
    EXPECT_STREQ(after.rows[1][2].name, "NEW");
    EXPECT_STREQ(after.rows[1][3].name, "tie a");
    EXPECT_STREQ(after.rows[1][5].name, "tie c");
}

// No keys are scripted: showing the table would run out of keys and throw.
TEST_F(Ranking, TimeOutsideTheTenBestShowsAndWritesNothing) {
    store_row(7, ten_times());
    const bytes before = read_bytes("tumbo.tab");
    EXPECT_EQ(zotried_tabulku(7, "0:09:30.1"), 0);
    EXPECT_EQ(zotried_tabulku(7, "9:59:59.9"), 0);
    EXPECT_EQ(read_bytes("tumbo.tab"), before);
    EXPECT_TRUE(scripted_log().empty());
}

// The rank is the first position whose time is not smaller, even in a row out of order. Times
// compare byte by byte; a field that does not read as a time counts as the worst time.
TEST_F(Ranking, UnsortedRowStillGetsTheFirstPositionNotSmaller) {
    struct order_case {
        const char* time_at_1; // every other position holds a time below "0:40:00.0"
        const char* name_at_1; // after ranking "0:40:00.0"
    };
    const order_case cases[] = {
        {"0:50:00.0", "X"},
        {"0:40:00.0", "X"},
        {"0:39:59.9", "slow"}, // smaller: the new time ranks nowhere
        {"0:40:00.", "X"},     // no time: as the worst
        {"", "X"},
        {"0:60:00.0", "X"},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.time_at_1);
        fresh_scripted_run();
        std::array<TAB_POLOZKA, 10> row = ten_times();
        row[1] = entry("slow", c.time_at_1);
        store_row(3, row);
        scripted_type_at(0, "X\r\r");
        ASSERT_EQ(zotried_tabulku(3, "0:40:00.0"), 0);
        EXPECT_STREQ(loaded().rows[2][1].name, c.name_at_1);
    }
}

// A shift copies text and terminator only: what follows a terminator in the destination stays.
TEST_F(Ranking, BytesAfterTerminatorsSurviveTheShift) {
    std::array<TAB_POLOZKA, 10> row = ten_times();
    for (int p = 0; p < 10; ++p) {
        TAB_POLOZKA& e = row[static_cast<std::size_t>(p)];
        std::memset(e.name, '#', sizeof e.name);
        e.name[15] = '\0';
        std::string time = "0:0" + std::to_string(p) + ":00.0";
        std::memcpy(e.time, time.c_str(), 10);
    }
    std::memcpy(row[0].name, "long name", 10);
    std::memcpy(row[1].name, "b", 2);
    std::memcpy(row[8].time, "0:08\0%%%%%", 10); // a short time with bytes after it
    store_row(1, row);

    scripted_type_at(0, "Z\r\r");
    ASSERT_EQ(zotried_tabulku(1, "0:00:00.0"), 0);
    const bytes file = read_bytes("tumbo.tab");
    auto field = [&](int p, int from, int count) {
        auto start = file.begin() + p * 26 + from;
        return std::string(start, start + count);
    };
    EXPECT_EQ(field(0, 0, 16), std::string("Z\0ng name\0#####\0", 16));
    EXPECT_EQ(field(1, 0, 16), std::string("long name\0#####\0", 16));
    EXPECT_EQ(field(2, 0, 16), std::string("b\0#############\0", 16));
    EXPECT_EQ(field(9, 16, 10), std::string("0:08", 4) + '\0' + "00.0" + '\0');
}

// Zeros where records should be (what some file systems leave after a crash) read as entries
// with no time, which rank as the worst: a won time takes their place, so the file heals.
TEST_F(Ranking, ZerosInTheFileGiveWayToTheNextTimes) {
    struct zeros_case {
        const char* what;
        std::size_t from, count; // the zeroed bytes of the file
        int rank;                // where "0:09:00.0" lands in level 3's row
    };
    const zeros_case cases[] = {
        {"the whole file", 0, 2080, 0},
        {"the level's block", 520, 260, 0},
        {"the block's second half", 520 + 130, 130, 5},
        {"one time field", 520 + 3 * 26 + 16, 10, 3},
    };
    for (const zeros_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<TAB_POLOZKA, 10> row = ten_times();
        store_row(3, row);
        bytes file = read_bytes("tumbo.tab");
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(c.from), c.count, 0);
        std::ofstream("tumbo.tab", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        fresh_scripted_run();
        scripted_type_at(0, "W\r\r");
        ASSERT_EQ(zotried_tabulku(3, "0:09:00.0"), 0);
        const whole_table after = loaded();
        EXPECT_STREQ(after.rows[2][c.rank].name, "W");
        EXPECT_STREQ(after.rows[2][c.rank].time, "0:09:00.0");
    }
}

// The load fails (the name is taken by a directory): -1 before anything is shown. The write
// fails after the name was typed: -2.
TEST_F(Ranking, FailuresOfTheFileAreReported) {
    test_seam::set_file_step_hook([](const char* call) { return std::strcmp(call, "write") != 0; });
    scripted_type_at(0, "AB\r\r");
    EXPECT_EQ(zotried_tabulku(4, "0:00:05.0"), -2);
    EXPECT_STREQ(loaded().rows[3][0].name, " B R I X");

    fresh_scripted_run();
    ASSERT_EQ(::unlink("tumbo.tab"), 0);
    ASSERT_EQ(::mkdir("tumbo.tab", 0755), 0);
    EXPECT_EQ(zotried_tabulku(4, "0:00:05.0"), -1);
    EXPECT_TRUE(scripted_log().empty());
}

} // namespace

// Two games won at the same moment, in two processes released together: both entries are kept,
// whether they share a level (the second ranked against the first) or not.
TEST(RankingRace, TwoGamesFinishingTogetherBothKeepTheirEntries) {
    scratch_dir scratch{"tumbo-race"};
    for (bool same_level : {true, false}) {
        for (int pair = 0; pair < 100; ++pair) {
            SCOPED_TRACE(testing::Message() << (same_level ? "same" : "other") << " pair " << pair);
            ::unlink("tumbo.tab");
            int start[2];
            ASSERT_EQ(::pipe(start), 0);
            const std::int16_t levels[2] = {3, static_cast<std::int16_t>(same_level ? 3 : 6)};
            const char* names[2] = {"First\r\r", "Second\r\r"};
            const char* times[2] = {"0:01:00.0", "0:00:50.0"};
            pid_t children[2];
            for (int c = 0; c < 2; ++c) {
                children[c] = ::fork();
                if (children[c] != 0) continue;
                ::close(start[1]);
                char go = 0;
                [[maybe_unused]] auto got = ::read(start[0], &go, 1); // until the parent lets go
                fresh_program_state();
                // A moment between each game's load and its write, so that both have loaded
                // before either writes.
                test_seam::set_file_step_hook([](const char* call) {
                    if (std::strcmp(call, "lock") == 0) ::usleep(2000);
                    return true;
                });
                scripted_type_at(0, names[c]);
                ::_exit(zotried_tabulku(levels[c], times[c]) == 0 ? 0 : 1);
            }
            ::close(start[0]);
            ::close(start[1]);
            for (pid_t child : children) {
                int status = 0;
                ::waitpid(child, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            score_table table{};
            ASSERT_EQ(nacitaj_tabulku(table), 0);
            if (same_level) {
                EXPECT_STREQ(table[2][0].name, "Second");
                EXPECT_STREQ(table[2][1].name, "First");
                EXPECT_STREQ(table[2][2].name, " B R I X");
            } else {
                EXPECT_STREQ(table[2][0].name, "First");
                EXPECT_STREQ(table[5][0].name, "Second");
            }
        }
    }
}

// A quit request (the window closed, a signal) on the table screen saves the entry first: with
// the name typed so far, an empty one as Enter stores it, or the name confirmed before.
TEST_F(Ranking, AQuitOnTheTableScreenSavesTheEntryFirst) {
    struct quit_case {
        const char* typed;
        const char* saved;
    };
    for (const quit_case& c : {quit_case{"Ev", "Ev"}, quit_case{"", "N O B O D Y"},
                               quit_case{"Eva\r", "Eva"}, quit_case{"Eva\b\bx", "Ex"}}) {
        SCOPED_TRACE(c.typed);
        fresh_scripted_run();
        ASSERT_EQ(::unlink("tumbo.tab"), 0);
        // What the program's own handler does first.
        dos::set_quit_handler([] { save_unsaved_entry(); });
        scripted_type_at(100, c.typed);
        scripted_request_quit_at(5000);
        try {
            zotried_tabulku(2, "0:00:42.0");
            ADD_FAILURE() << "the table screen did not end the program";
        } catch (const scripted_exit& end) {
            EXPECT_EQ(end.status, 0);
        }
        const whole_table after = loaded();
        EXPECT_STREQ(after.rows[1][0].name, c.saved);
        EXPECT_STREQ(after.rows[1][0].time, "0:00:42.0");
        EXPECT_STREQ(after.rows[1][1].name, " B R I X");
    }
}
