// The table screen and the entry of a player's name: which keys count, what is stored, what is
// drawn, and when the screen closes. Also the whole road from a won game to the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "console/files.h"
#include "host/key_buffer.h"
#include "host/posix_files.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "scores/ranking.h"
#include "scores/score_file.h"
#include "scratch_dir.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "shell/program.h"

namespace {

namespace fs = std::filesystem;
using row_of_ten = std::array<TAB_POLOZKA, 10>;

constexpr int left = 105;
constexpr int top = 110;

host_key ch(int code) {
    return host_key{static_cast<std::uint8_t>(code), 0, false};
}
host_key ext(int scan) {
    return host_key{0, static_cast<std::uint8_t>(scan), true};
}

std::vector<host_key> text(const std::string& s) {
    std::vector<host_key> keys;
    for (char c : s) keys.push_back(ch(static_cast<unsigned char>(c)));
    return keys;
}

std::vector<host_key> operator+(std::vector<host_key> a, const std::vector<host_key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<host_key> enter = {ch(keycode::enter)};
const std::vector<host_key> esc = {ch(keycode::esc)};

// Keys a tenth of a second apart from `start`, so the 15-key buffer never overflows.
std::uint64_t schedule(const std::vector<host_key>& keys, std::uint64_t start = 3000) {
    std::uint64_t at = start;
    for (const host_key& key : keys) {
        scripted_key_at(at, key);
        at += 100;
    }
    return at;
}

std::string shot_path(const std::string& name) {
    fs::path dir = fs::path(TUMBO_BUILD_DIR) / "shots";
    fs::create_directories(dir);
    return (dir / ("name_entry_" + name + ".png")).string();
}

TAB_POLOZKA entry(const char* name, const char* time) {
    TAB_POLOZKA e{};
    std::memset(e.name, 'Q', sizeof e.name - 1); // bytes after the terminator that must stay
    std::memcpy(e.name, name, std::strlen(name) + 1);
    std::memcpy(e.time, time, std::strlen(time) + 1);
    return e;
}

row_of_ten sample_row() {
    const char* names[] = {"Jozef Mrkvicka", "Ann", "WWWWWWWWWWWWWWW", "iiiiiiiiiiiiiii",
                           "Zuzana",         "Bo",  "Peter Novak",     "x",
                           "Katarina Mala",  "Lubo"};
    row_of_ten row;
    for (int p = 0; p < 10; ++p) {
        std::string time = "0:" + std::to_string(10 + p * 5) + ":0" + std::to_string(p) + ".5";
        row[static_cast<std::size_t>(p)] = entry(names[p], time.c_str());
    }
    return row;
}

class NameEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_.add_play_files(TUMBO_PLAY_DIR);
        fresh_program_state();
        nastav_farby(rgb_paleta.data());
    }
    scratch_dir scratch_{"tumbo-names"};
};

// The colours found in a region of the screen.
struct seen {
    int ink_255 = 0;
    int ink_253 = 0;
    int leftmost = screen_width;
    int rightmost = -1;
};

seen look(int x1, int y1, int x2, int y2) {
    seen s;
    const std::uint8_t* pixels = screen_pixels();
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            int colour = pixels[y * screen_width + x];
            if (colour == 255 || colour == 253) {
                (colour == 255 ? s.ink_255 : s.ink_253)++;
                s.leftmost = std::min(s.leftmost, x);
                s.rightmost = std::max(s.rightmost, x);
            }
        }
    }
    return s;
}

// The band of row r's character cells.
seen look_at_row(int row, int from_x, int to_x) {
    return look(from_x, top + 21 + 20 * row, to_x, top + 40 + 20 * row);
}

// Keys typed into row 4, then Enter to end the name and Enter to close the table.
TEST_F(NameEntry, KeysThatCountAndKeysThatDoNot) {
    struct name_case {
        const char* label;
        std::vector<host_key> keys;
        std::string stored;
    };
    const std::vector<name_case> cases = {
        {"a typed name", text("Jan Hrasko"), "Jan Hrasko"},
        {"the sixteenth character", text("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNO"},
        {"backspace", text("ABC\b\bD"), "AD"},
        {"backspace on an empty name", text("\b\bQ"), "Q"},
        {"backspace after the limit", text("ABCDEFGHIJKLMNOP\bX"), "ABCDEFGHIJKLMNX"},
        {"esc and control codes", text("A\x1b\t\x1f") + text("B"), "AB"},
        {"extended keys, even those whose scan code is printable",
         text("Z") + std::vector<host_key>{ext(scancode::up), ext(scancode::f1),
                                           ext(scancode::left), ext(keycode::enter)},
         "Z"},
        {"code 127 counts, codes above it do not",
         {ch(127), ch(128), ch(200), ch(255), ch('!')},
         "\x7f!"},
        {"an empty name", {}, "N O B O D Y"},
        {"spaces only", text("   "), "   "},
    };
    int shown = 0;
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh_scripted_run();
        test_seam::reset_graphics();
        row_of_ten row = sample_row();
        const TAB_POLOZKA before = row[4];
        row[4].name[0] = '\0';
        const std::uint64_t closing = schedule(c.keys + enter + enter) - 100;
        scripted_shot_at(closing - 50, shot_path("case" + std::to_string(shown++)));
        vykresli_tabulku(left, top, row.data(), 4);

        EXPECT_EQ(std::string(row[4].name), c.stored);
        // What follows the terminator keeps what the slot held.
        for (std::size_t i = c.stored.size() + 1; i < sizeof row[4].name; ++i)
            EXPECT_EQ(row[4].name[i], before.name[i]) << i;
        EXPECT_STREQ(row[4].time, before.time);
        // Nothing stays drawn after the name's cells: no cursor left behind by Backspace or
        // Enter, no character left in a cell Backspace emptied.
        if (c.stored != "N O B O D Y") {
            const int end_of_name = left + 25 + 16 * static_cast<int>(c.stored.size());
            EXPECT_EQ(look_at_row(4, end_of_name + 3, left + 280).ink_255, 0);
        }
        const std::string last_key = scripted_log().back();
        EXPECT_EQ(last_key.substr(last_key.find(' ')), " key 13") << "the second Enter closed";
    }
}

// After the name's Enter, only Esc or Enter closes; the table view closes the same way and
// takes no name. Running out of keys while the table waits throws.
TEST_F(NameEntry, OnlyEscOrEnterClosesTheTable) {
    const std::vector<host_key> not_closing =
        text("xy\b") + std::vector<host_key>{ext(keycode::enter), ext(keycode::esc), ch(0), ch(13)};
    for (int highlight : {3, -1}) {
        SCOPED_TRACE(highlight);
        // A lone code 0 takes the code after it as an extended key's second half.
        std::vector<host_key> keys = highlight < 0 ? not_closing : text("A") + enter + not_closing;

        fresh_scripted_run();
        row_of_ten row = sample_row();
        schedule(keys);
        EXPECT_THROW(vykresli_tabulku(left, top, row.data(), static_cast<std::int16_t>(highlight)),
                     scripted_out_of_keys);

        fresh_scripted_run();
        row = sample_row();
        const row_of_ten before = row;
        schedule(keys + esc);
        vykresli_tabulku(left, top, row.data(), static_cast<std::int16_t>(highlight));
        if (highlight < 0) {
            EXPECT_EQ(std::memcmp(row.data(), before.data(), sizeof row), 0);
        } else {
            EXPECT_STREQ(row[3].name, "A");
        }
        EXPECT_EQ(dac_entries()[255 * 3], 0) << "faded down at the end";
    }
}

TEST_F(NameEntry, RowsAreDrawnInTheirColours) {
    row_of_ten row = sample_row();
    schedule(esc);
    scripted_shot_at(2900, shot_path("view"));
    vykresli_tabulku(left, top, row.data(), -1);
    for (int r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        seen name = look(left + 25, top + 15 + 20 * r, left + 280, top + 32 + 20 * r);
        seen time = look(left + 283, top + 15 + 20 * r, left + 390, top + 32 + 20 * r);
        EXPECT_GT(name.ink_253, 0);
        EXPECT_GT(time.ink_253, 0);
        EXPECT_EQ(name.ink_255 + time.ink_255, 0);
        EXPECT_LT(time.rightmost, left + 390) << "the time stays inside the face";
    }

    test_seam::reset_graphics();
    fresh_scripted_run();
    schedule(text("Wi") + enter + esc);
    scripted_shot_at(3050, shot_path("typing"));
    scripted_shot_at(3150, shot_path("typed"));
    scripted_shot_at(3250, shot_path("named"));
    row[6].name[0] = '\0';
    vykresli_tabulku(left, top, row.data(), 6);
    EXPECT_EQ(look_at_row(6, left + 25, left + 390).ink_253, 0) << "the new row is all 255";
    EXPECT_GT(look_at_row(5, left + 25, left + 390).ink_253, 0);

    // One character per 16-pixel cell, centred in it; the cursor's cell is wiped after Enter.
    seen w = look_at_row(6, left + 25, left + 41);
    seen i = look_at_row(6, left + 41, left + 57);
    seen cursor_cell = look_at_row(6, left + 58, left + 73);
    EXPECT_GT(w.ink_255, 0);
    EXPECT_GT(i.ink_255, 0);
    EXPECT_NEAR((i.leftmost + i.rightmost) / 2.0, left + 41 + 8, 2.5);
    EXPECT_EQ(cursor_cell.ink_255, 0);
}

// An empty name shows "N O B O D Y" as one text where the typed name would have been.
TEST_F(NameEntry, EmptyNameShowsNobody) {
    row_of_ten row = sample_row();
    row[9].name[0] = '\0';
    schedule(enter + enter);
    scripted_shot_at(3050, shot_path("nobody"));
    vykresli_tabulku(left, top, row.data(), 9);

    const int x1 = left + 25, y1 = top + 21 + 20 * 9, x2 = left + 250, y2 = top + 40 + 20 * 9;
    std::vector<std::uint8_t> drawn;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) drawn.push_back(screen_pixels()[y * screen_width + x]);
    setfillstyle(1, 254);
    bar(x1, y1, x2, y2);
    setcolor(255);
    settextstyle(4, 0, 2);
    outtextxy(left + 25, top + 15 + 20 * 9, "N O B O D Y");
    std::vector<std::uint8_t> expected;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) expected.push_back(screen_pixels()[y * screen_width + x]);
    EXPECT_EQ(drawn, expected);
}

// With a gamepad connected the name entry says, under the table and in the player's language,
// that the name is typed on the keyboard; without one, or when only viewing, nothing is added.
TEST_F(NameEntry, AGamepadPlayerIsToldToTypeOnTheKeyboard) {
    struct note_case {
        bool gamepad;
        std::int16_t highlight;
        language spoken;
        bool note;
    };
    for (const note_case c :
         {note_case{false, 3, language::slovak, false},
          note_case{true, -1, language::english, false}, note_case{true, 3, language::slovak, true},
          note_case{true, 3, language::english, true}}) {
        fresh_program_state();
        open_scripted_display();
        nastav_farby(rgb_paleta.data());
        dos::set_language(c.spoken);
        scripted_set_gamepad(c.gamepad);
        row_of_ten row = sample_row();
        schedule(c.highlight < 0 ? enter : enter + enter);
        scripted_shot_at(3050, shot_path(std::string("keyboard_note_") +
                                         (c.spoken == language::english ? "en" : "sk")));
        vykresli_tabulku(left, top, row.data(), c.highlight);
        const seen note = look(0, 452, screen_width - 1, screen_height - 1);
        EXPECT_EQ(note.ink_253 > 0, c.note) << c.gamepad << " " << c.highlight;
        if (c.note) {
            // Centred under the table, whichever the language.
            EXPECT_NEAR((note.leftmost + note.rightmost) / 2, left + 202, 6);
        }
    }
}

// As a player would: start the program, choose level 1, win the one-disc game, type a name.
TEST_F(NameEntry, WonGameEndsInTheFileAndAFailedWriteEndsTheProgram) {
    // The menu's keys, then the one move of a one-disc game well after its countdown.
    const std::vector<host_key> menu_keys = esc + text("Z1S");
    const std::vector<host_key> move = {ch(keycode::enter), ext(scancode::left),
                                        ch(keycode::enter)};
    schedule(menu_keys, 2000);
    schedule(move, 25000);
    const std::uint64_t named = schedule(text("Jan") + enter, 40000);
    scripted_shot_at(named, shot_path("after_win"));
    schedule(enter + text("K"), named + 500);
    EXPECT_EQ(program_main(), exit_normal);

    TAB_POLOZKA table[8][10];
    ASSERT_EQ(nacitaj_tabulku(table), 0);
    EXPECT_STREQ(table[0][0].name, "Jan");
    EXPECT_EQ(std::strlen(table[0][0].time), 9u);
    EXPECT_GT(std::strcmp(table[0][0].time, "0:00:00.0"), 0) << table[0][0].time;
    EXPECT_LT(std::strcmp(table[0][0].time, "0:01:00.0"), 0) << table[0][0].time;
    EXPECT_STREQ(table[0][1].name, " B R I X");
    EXPECT_STREQ(table[1][0].name, " B R I X");

    fresh_scripted_run();
    test_seam::reset_graphics();
    test_seam::set_file_step_hook([](const char* call) { return std::strcmp(call, "write") != 0; });
    schedule(menu_keys, 2000);
    schedule(move, 25000);
    schedule(text("Eva") + enter + enter + text("K"), 40000);
    try {
        program_main();
        ADD_FAILURE() << "the program went on after a failed write";
    } catch (const scripted_exit& end) {
        EXPECT_EQ(end.status, exit_table_unusable);
    }
    EXPECT_NE(scripted_output().find("Nie je mozne pracovat s tabulkou!!!\n\n"), std::string::npos);
    // The replay goes first, and fails as the entry then does; each is told.
    ASSERT_EQ(scripted_notices().size(), 2u);
    EXPECT_EQ(scripted_notices()[0].find("the replay of "), 0u) << scripted_notices()[0];
    EXPECT_NE(scripted_notices()[1].find("is not kept: tumbo.tab in the current directory: "),
              std::string::npos)
        << scripted_notices()[1];
    ASSERT_EQ(nacitaj_tabulku(table), 0);
    EXPECT_STREQ(table[0][0].name, "Jan") << "the old file stands";
}

// From the winning move on, a quit request (the window closed, a signal) saves the time before
// the program ends, with the name typed so far, at every moment: during the fade after the
// move, while the name is typed, on the table, while the save waits for another copy's lock.
// A save that fails then ends the program as a failed save does.
int lock_tries_left = 0;
int peer_lock = -1;
TEST_F(NameEntry, AQuitFromTheWinningMoveOnSavesTheTime) {
    struct quit_case {
        const char* when;
        std::uint64_t quit_at;
        const char* typed; // from 40000, a tenth of a second apart
        bool peer_holds_the_lock;
        bool write_fails;
        int status;
        const char* saved; // null: the file keeps its defaults
    };
    // The winning Enter comes at 25200; the table is up from about 26500.
    const quit_case cases[] = {
        {"in the fade after the move", 25500, "", false, false, 0, "N O B O D Y"},
        {"as the fade ends", 26160, "", false, false, 0, "N O B O D Y"},
        {"while the name is typed", 40150, "Eva", false, false, 0, "Ev"},
        {"on the table", 41000, "Eva\r", false, false, 0, "Eva"},
        {"while the save waits for a lock", 41000, "Eva\r\r", true, false, 0, "Eva"},
        {"when the save fails", 40250, "Eva", false, true, exit_table_unusable, nullptr},
    };
    for (const quit_case& c : cases) {
        SCOPED_TRACE(c.when);
        fresh_program_state();
        ::unlink("tumbo.tab");
        schedule(esc + text("Z1S"), 2000);
        schedule({ch(keycode::enter), ext(scancode::left), ch(keycode::enter)}, 25000);
        schedule(text(c.typed), 40000);
        scripted_request_quit_at(c.quit_at);
        if (c.peer_holds_the_lock) {
            TAB_POLOZKA table[8][10];
            ASSERT_EQ(nacitaj_tabulku(table), 0);
            peer_lock = ::open("tumbo.tab", O_RDONLY);
            lock_tries_left = 0;
            // The peer takes its lock as the table closes and lets go some tries into the wait.
            test_seam::set_file_step_hook([](const char* call) {
                if (std::strcmp(call, "lock") != 0) return true;
                if (scripted_now() >= 40300 && lock_tries_left == 0) {
                    ::flock(peer_lock, LOCK_EX);
                    lock_tries_left = 40;
                } else if (lock_tries_left > 0 && --lock_tries_left == 0) {
                    ::close(peer_lock);
                    lock_tries_left = -1;
                }
                return true;
            });
        }
        if (c.write_fails)
            test_seam::set_file_step_hook(
                [](const char* call) { return std::strcmp(call, "write") != 0; });
        int status = -1;
        try {
            program_main();
        } catch (const scripted_exit& end) {
            status = end.status;
        }
        dos::release_heap_blocks(); // a quit in the game leaves its discs' blocks to the process
        test_seam::set_file_step_hook(nullptr);
        EXPECT_EQ(status, c.status);
        TAB_POLOZKA table[8][10];
        ASSERT_EQ(nacitaj_tabulku(table), 0);
        EXPECT_STREQ(table[0][0].name, c.saved != nullptr ? c.saved : " B R I X");
        if (c.saved != nullptr) {
            EXPECT_STRNE(table[0][0].time, "9:59:59.9");
            EXPECT_STREQ(table[0][1].name, " B R I X") << "saved once";
            EXPECT_NE(scripted_output().find("Special thanks to:"), std::string::npos);
        } else {
            EXPECT_NE(scripted_output().find("Nie je mozne pracovat s tabulkou!!!"),
                      std::string::npos);
        }
        if (c.peer_holds_the_lock) {
            EXPECT_EQ(lock_tries_left, -1) << "the peer never let go";
        }
    }
}

// A host whose process can end without a quit (a browser tab) is given the won time from the
// winning move on, with the name as it grows, and told when it is in the file; what such an end
// left is saved at the next start.
TEST_F(NameEntry, TheHostKeepsTheWonTimeUntilItIsSaved) {
    schedule(esc + text("Z1S"), 2000);
    schedule({ch(keycode::enter), ext(scancode::left), ch(keycode::enter)}, 25000);
    schedule(text("Jo"), 40000);
    // The keys end while the name is typed: the run stops there, as a closed tab stops, with no
    // quit reaching the program.
    EXPECT_THROW(program_main(), scripted_out_of_keys);
    const host_unsaved_entry& kept = scripted_unsaved_entry();
    EXPECT_EQ(kept.level, 1);
    EXPECT_STREQ(kept.name, "Jo");
    EXPECT_EQ(std::strlen(kept.time), 9u);
    TAB_POLOZKA table[8][10];
    ASSERT_EQ(nacitaj_tabulku(table), 0);
    EXPECT_STREQ(table[0][0].name, " B R I X") << "nothing is in the file yet";

    fresh_program_state();
    scripted_leave_unsaved_entry({1, "0:00:03.4", "Jo", ""});
    schedule(esc + text("K"), 2000);
    EXPECT_EQ(program_main(), exit_normal);
    ASSERT_EQ(nacitaj_tabulku(table), 0);
    EXPECT_STREQ(table[0][0].name, "Jo");
    EXPECT_STREQ(table[0][0].time, "0:00:03.4");
    EXPECT_STREQ(table[0][1].name, " B R I X");
    EXPECT_EQ(scripted_unsaved_entry().level, 0) << "saved, and the host told so";
}

// The host is told each screen that waits for keys, in the order a player meets them, with the
// keys that screen takes.
TEST_F(NameEntry, TheHostHearsOfEveryScreenOnTheRoadToTheTable) {
    scripted_record_screens();
    schedule(esc + text("Z1S"), 2000);
    schedule({ch('p'), ch(keycode::space)}, 25000);
    const std::uint64_t moved = schedule({ch(keycode::enter), ext(scancode::left)}, 27000);
    schedule(enter + text("Jan") + enter + enter + text("K"), moved + 15000);
    EXPECT_EQ(program_main(), exit_normal);
    using enum host_screen;
    // The black pause and the first picture are both intro holds; Esc ends the second.
    const std::vector<host_screen> expected = {intro, none,       intro,     none, menu,  level,
                                               menu,  none,       countdown, game, pause, game,
                                               none,  name_entry, table,     none, menu,  none};
    EXPECT_EQ(scripted_screens(), expected);
    const host_screen_context& last = scripted_screen_context();
    EXPECT_EQ(last.screen, none);
}

} // namespace
