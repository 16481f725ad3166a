// The main menu on the scripted host: its keys, the difficulty entry and the score table view.
//
// Keys typed at time 0 wait in the buffer until the menu's fade up ends at 960 ms; a decision
// then costs one fade down, so a menu that returns at 1920 has redrawn nothing on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/script/script_host.h"
#include "program_state.h"
#include "scores/ranking.h"
#include "scores/score_file.h"
#include "scratch_dir.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "shell/menu.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t fade_ms = 64 * 15;
constexpr std::int16_t menu_x = 160;
constexpr std::int16_t menu_y = 110;

constexpr host_key key(char c) {
    return {static_cast<std::uint8_t>(c), 0, false};
}
constexpr host_key esc = {27, 0, false};
constexpr host_key enter = {13, 0, false};
constexpr host_key space = {32, 0, false};
constexpr host_key left_arrow = {0, 75, true};
constexpr host_key right_arrow = {0, 77, true};
constexpr host_key up_arrow = {0, 72, true};
constexpr host_key f1 = {0, 59, true};

struct screen_state {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> dac;
    bool operator==(const screen_state&) const = default;
};

screen_state screen_now() {
    return {{screen_pixels(), screen_pixels() + screen_width * screen_height},
            {dac_entries(), dac_entries() + 768}};
}

bool dac_is_black() {
    const std::uint8_t* dac = dac_entries();
    return std::all_of(dac, dac + 768, [](std::uint8_t c) { return c == 0; });
}

TAB_POLOZKA entry(const char* name, const char* time) {
    TAB_POLOZKA e{};
    std::string(name).copy(e.name, sizeof e.name - 1);
    std::string(time).copy(e.time, sizeof e.time - 1);
    return e;
}

class Menu : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    // The state in which main calls the menu: graphics on, DAC black, interface colours set.
    void start() {
        fresh_program_state();
        ASSERT_EQ(init_graf(), 0);
        nastav_farby(rgb_paleta.data());
    }

    void press(const std::vector<host_key>& keys) {
        for (const host_key& k : keys) scripted_key_at(0, k);
    }

    // Runs the menu until it waits for a key that never comes; the screen it leaves.
    screen_state menu_waiting(std::int16_t* level) {
        EXPECT_THROW(hl_menu(menu_x, menu_y, level), scripted_out_of_keys);
        return screen_now();
    }

    // The table screen of the menu's view for these ten entries, drawn on its own.
    screen_state table_alone(TAB_POLOZKA* entries) {
        start();
        EXPECT_THROW(vykresli_tabulku(105, 110, entries, -1), scripted_out_of_keys);
        screen_state shown = screen_now();
        start();
        return shown;
    }

    scratch_dir scratch{"tumbo-menu"};
    const fs::path& dir = scratch.path;
};

struct menu_case {
    const char* what;
    std::vector<host_key> keys;
    std::int16_t result;
};

TEST_F(Menu, StartAndQuitKeysReturnAfterOneFadeAndOtherKeysDoNothing) {
    const std::vector<menu_case> cases = {
        {"S", {key('S')}, 1},
        {"s", {key('s')}, 1},
        {"K", {key('K')}, 2},
        {"k", {key('k')}, 2},
        {"Esc", {esc}, 2},
        {"the Left arrow is not K", {left_arrow, key('s')}, 1},
        {"extended keys, other letters, digits, Enter and Space are ignored",
         {right_arrow, up_arrow, f1, key('x'), key('5'), key('P'), enter, space, key('k')},
         2},
    };
    for (const menu_case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        press(c.keys);
        std::int16_t level = 4;
        EXPECT_EQ(hl_menu(menu_x, menu_y, &level), c.result);
        EXPECT_EQ(scripted_now(), 2 * fade_ms);
        EXPECT_TRUE(dac_is_black());
        EXPECT_EQ(level, 4);
        EXPECT_FALSE(fs::exists("tumbo.tab"));
    }
}

TEST_F(Menu, DifficultyEntryTakesOnlyTheDigitsOneToEight) {
    const std::vector<host_key> ignored = {key('0'), key('9'),   key('a'), key('Z'), esc,
                                           enter,    left_arrow, f1,       key('S'), key('K')};

    std::int16_t level = 4;
    press({key('Z')});
    screen_state prompt = menu_waiting(&level);
    EXPECT_EQ(level, 4);

    start();
    press({key('Z')});
    press(ignored);
    EXPECT_TRUE(menu_waiting(&level) == prompt) << "an ignored key changed the prompt";
    EXPECT_EQ(level, 4);

    start();
    level = 6;
    screen_state drawn_at_six = menu_waiting(&level);
    EXPECT_FALSE(drawn_at_six == prompt);

    // The typed digit replaces the prompt in place: the same screen as a menu drawn at 6, with
    // no fade and no redraw, and the menu still waiting for its keys.
    start();
    level = 4;
    press({key('Z')});
    press(ignored);
    press({key('6')});
    EXPECT_TRUE(menu_waiting(&level) == drawn_at_six);
    EXPECT_EQ(level, 6);

    start();
    level = 4;
    press({key('z'), key('8'), key('k')});
    EXPECT_EQ(hl_menu(menu_x, menu_y, &level), 2);
    EXPECT_EQ(level, 8);
    EXPECT_EQ(scripted_now(), 2 * fade_ms);
}

// The host hears the menu's keys and the difficulty it shows, and the prompt's digits: a
// gamepad's shoulder buttons step the difficulty from there.
TEST_F(Menu, TheHostHearsTheKeysAndTheDifficultyShown) {
    struct hint_case {
        language spoken;
        std::vector<host_key> keys;
        host_screen screen;
        int key_count;
        int level;
    };
    // The menu's keys with the prompt's eight digits; the prompt's digits alone.
    const std::vector<hint_case> cases = {
        {language::slovak, {}, host_screen::menu, 5 + 8, 4},
        {language::english, {}, host_screen::menu, 7 + 8, 4},
        {language::slovak, {key('Z')}, host_screen::level, 8, 4},
        {language::english, {key('c')}, host_screen::level, 8, 4},
        {language::slovak, {key('Z'), key('7')}, host_screen::menu, 5 + 8, 7},
    };
    for (const hint_case& c : cases) {
        start();
        dos::set_language(c.spoken);
        press(c.keys);
        std::int16_t level = 4;
        menu_waiting(&level);
        const host_screen_context& hint = scripted_screen_context();
        EXPECT_EQ(hint.screen, c.screen);
        EXPECT_EQ(hint.key_count, c.key_count);
        EXPECT_EQ(hint.level, c.level);
        // Each key says what it does: a control asks for the role, never for a letter.
        host_key found{};
        ASSERT_TRUE(host_key_of_role(hint, key_role::level, 5, &found));
        EXPECT_EQ(found.code, '5');
        if (c.screen != host_screen::menu) continue;
        ASSERT_TRUE(host_key_of_role(hint, key_role::start_game, 0, &found));
        EXPECT_EQ(found.code, 'S');
        ASSERT_TRUE(host_key_of_role(hint, key_role::change_level, 0, &found));
        EXPECT_EQ(found.code, c.spoken == language::english ? 'C' : 'Z');
        ASSERT_TRUE(host_key_of_role(hint, key_role::quit, 0, &found));
        EXPECT_EQ(found.code, c.spoken == language::english ? 'Q' : 'K');
    }
}

// The digit's cell is erased by a fixed bar: every digit must fit inside it, or a change of
// level leaves a trace of the old digit (or of the prompt) beside the new one.
TEST_F(Menu, EveryDigitIsErasedWithoutATrace) {
    for (std::int16_t typed = 1; typed <= 8; ++typed) {
        const std::int16_t before = static_cast<std::int16_t>(typed % 8 + 1);
        SCOPED_TRACE(std::to_string(before) + " changed to " + std::to_string(typed));
        start();
        std::int16_t level = typed;
        const screen_state drawn = menu_waiting(&level);
        start();
        level = before;
        press({key('Z'), key(static_cast<char>('0' + typed))});
        EXPECT_TRUE(menu_waiting(&level) == drawn);
        EXPECT_EQ(level, typed);
    }
}

TEST_F(Menu, TableViewWithoutScoreFileCreatesItAndShowsTheDefaults) {
    std::int16_t level = 4;
    press({key('t')});
    screen_state shown = menu_waiting(&level);

    ASSERT_TRUE(fs::exists("tumbo.tab"));
    EXPECT_EQ(fs::file_size("tumbo.tab"), 2080u);
    TAB_POLOZKA defaults[score_entries];
    std::fill(std::begin(defaults), std::end(defaults), entry(" B R I X", "9:59:59.9"));
    EXPECT_TRUE(shown == table_alone(defaults));
}

TEST_F(Menu, TableViewShowsTheLevelChosenAndThenTheWholeMenuAgain) {
    // A score file whose every row can be told apart: "Hrac L.P" in entry P of level L.
    TAB_POLOZKA table[score_levels][score_entries];
    for (int l = 0; l < score_levels; ++l)
        for (int p = 0; p < score_entries; ++p)
            table[l][p] =
                entry(("Hrac " + std::to_string(l + 1) + "." + std::to_string(p)).c_str(),
                      ("0:0" + std::to_string(l) + ":1" + std::to_string(p) + ".5").c_str());
    {
        std::ofstream file("tumbo.tab", std::ios::binary);
        file.write(reinterpret_cast<const char*>(table), sizeof table);
    }
    screen_state level_six_table = table_alone(table[5]);
    EXPECT_FALSE(level_six_table == table_alone(table[3]));

    std::int16_t level = 4;
    press({key('Z'), key('6'), key('T')});
    EXPECT_TRUE(menu_waiting(&level) == level_six_table);

    // Leaving the table draws and fades up the menu again, which then waits for its keys:
    // the table's fade down, its fade up, its fade down, the menu's fade up, then K's fade.
    start();
    level = 4;
    screen_state menu_at_four = menu_waiting(&level);
    start();
    press({key('T'), enter});
    EXPECT_TRUE(menu_waiting(&level) == menu_at_four);
    start();
    press({key('T'), esc, key('K')});
    EXPECT_EQ(hl_menu(menu_x, menu_y, &level), 2);
    EXPECT_EQ(scripted_now(), 6 * fade_ms);
}

TEST_F(Menu, UnreadableScoreFileEndsTheProgramWithoutAFade) {
    // A score file that can be neither opened nor created: a link into a missing directory.
    fs::create_symlink(dir / "missing" / "tumbo.tab", "tumbo.tab");
    std::int16_t level = 4;
    press({key('T')});
    try {
        hl_menu(menu_x, menu_y, &level);
        FAIL() << "the menu returned";
    } catch (const scripted_exit& e) {
        EXPECT_EQ(e.status, 253);
    }
    EXPECT_EQ(scripted_now(), fade_ms);
    EXPECT_FALSE(scripted_display_open());
    const std::string& out = scripted_output();
    EXPECT_EQ(out, "Neda sa nacitat tabulka!!!\n\n\n");
}

} // namespace
