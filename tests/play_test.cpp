// Whole games on the scripted host: keys typed at virtual times, the result, the time, the
// beeps from the sound log and the board left on the screen.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/board.h"
#include "game/clock.h"
#include "game/disc.h"
#include "game/play.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "screen/window.h"

namespace {

// The fade up (64 steps of 20 ms) and the countdown (5 s) come before the clock starts.
constexpr std::uint64_t clock_start = 64 * 20 + 5 * 1000;
constexpr std::uint64_t key_gap = 100;

void start_scripted() {
    scripted_set_end(scripted_end::throwing);
    fresh_scripted_run();
    test_seam::reset_graphics();
    open_scripted_display();
    rgb_paleta.fill(0);
    ASSERT_EQ(chdir(TUMBO_PLAY_DIR), 0);
}

host_key key_for(char c) {
    switch (c) {
    case 'E':
        return {13, 0, false};
    case 'S':
        return {32, 0, false};
    case 'X':
        return {27, 0, false};
    case 'L':
        return {0, 75, true};
    case 'R':
        return {0, 77, true};
    default:
        return {static_cast<std::uint8_t>(c), 0, false};
    }
}

// E Enter, S Space, X Esc, L and R the arrows, anything else that character; one key every
// 100 ms from `at`.
std::uint64_t type_keys(std::uint64_t at, const char* keys) {
    for (; *keys != '\0'; ++keys, at += key_gap) scripted_key_at(at, key_for(*keys));
    return at;
}

struct game_end {
    int result;
    std::string time;
};

game_end play(std::int16_t level) {
    char time_text[10] = "9:59:59.9";
    const int result = hra(level, time_text);
    return {result, time_text};
}

// Beeps heard after the countdown.
int beeps_in_play() {
    int beeps = 0;
    for (const std::string& line : scripted_log()) {
        const std::uint64_t at = std::stoull(line);
        if (at >= clock_start && line.find(" sound 1000") != std::string::npos) ++beeps;
    }
    return beeps;
}

// What the screen shows of a disc lying at a stack place, or of an empty peg's base.
int disc_x(int peg) {
    return peg_points[peg][0];
}
int disc_y(int peg, int position) {
    return disc_place_y(peg_points[peg][1], position);
}

// The rim ring just above the centre row (the wall starts on the centre row): solid face
// colour, or the mark pattern of mark colour and 0.
bool rim_marked(int peg, int position, int number) {
    const disc_radii r = disc_face_radii(number);
    const int x = disc_x(peg), y = disc_y(peg, position) - 1;
    int face = 0, mark = 0, other = 0;
    for (int px = x + r.groove.x + 1; px < x + r.rim.x - 1; ++px) {
        const int c = getpixel(px, y);
        face += c == face_colour;
        mark += c == mark_colour;
        other += c != face_colour && c != mark_colour && c != 0;
    }
    EXPECT_EQ(other, 0);
    EXPECT_TRUE((face == 0) != (mark == 0)) << "face " << face << " mark " << mark;
    return mark > 0;
}

bool groove_lifted(int peg, int position, int number) {
    const disc_radii r = disc_face_radii(number);
    const int c = getpixel(disc_x(peg) + (r.inner.x + r.groove.x) / 2, disc_y(peg, position));
    EXPECT_TRUE(c == groove_colour || c == lifted_groove_colour) << c;
    return c == lifted_groove_colour;
}

// An empty peg's base on its centre row: plain 142, or the mark pattern of 177 and 0.
bool base_marked(int peg) {
    const int x = peg_points[peg][0], y = peg_points[peg][1] + 20;
    int plain = 0, mark = 0;
    for (int px = x - 20; px <= x + 20; ++px) {
        const int c = getpixel(px, y);
        plain += c == 142;
        mark += c == 177 || c == 0;
    }
    EXPECT_EQ(plain + mark, 41);
    EXPECT_TRUE(plain == 0 || mark == 0);
    return mark > 0;
}

bool outside_clock_box_equal(const std::vector<std::uint8_t>& a, const std::uint8_t* b) {
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            if (x >= 480 && x <= 570 && y >= 10 && y <= 30) continue;
            if (a[y * screen_width + x] != b[y * screen_width + x]) return false;
        }
    return true;
}

// Whether the clock box on the screen shows exactly `text` on a clean face: the box as init
// draws it with only that text in it, no leftovers of earlier readings.
bool clock_box_shows(const char* text) {
    const std::vector<std::uint8_t> shown(screen_pixels(),
                                          screen_pixels() + screen_width * screen_height);
    test_seam::reset_graphics();
    okno(480, 10, 570, 30, 0, 1, 250);
    setcolor(255);
    settextstyle(0, 0, 1);
    outtextxy(487, 17, text);
    bool same = true;
    for (int y = 10; y <= 30; ++y)
        for (int x = 480; x <= 570; ++x)
            same = same && shown[y * screen_width + x] == getpixel(x, y);
    return same;
}

std::vector<std::uint8_t> screen_copy() {
    return {screen_pixels(), screen_pixels() + screen_width * screen_height};
}

// The screen as a game starts: the picture, the clock box, the bases and the stack on peg 0.
std::vector<std::uint8_t> starting_board(std::int16_t level) {
    test_seam::reset_graphics();
    zobraz_BMP("pozadie.tmb", 0, 0, rgb_paleta.data());
    std::int16_t pegs[peg_total][2];
    std::int16_t sizes[max_discs][2];
    std::memcpy(pegs, peg_points, sizeof pegs);
    std::memcpy(sizes, disc_box_sizes, sizeof sizes);
    T_kotuc discs[max_discs];
    std::uint8_t counts[peg_total];
    std::uint8_t stacks[peg_total][9];
    init(level, pegs, discs, counts, stacks, sizes);
    destruct(level, discs);
    std::vector<std::uint8_t> screen = screen_copy();
    test_seam::reset_graphics();
    return screen;
}

class PlayTest : public testing::Test {
  protected:
    void SetUp() override { start_scripted(); }
};

TEST_F(PlayTest, CountdownThenClockFromZero) {
    type_keys(clock_start + 500, "X");
    const game_end end = play(3);
    EXPECT_EQ(end.result, 2);
    EXPECT_EQ(end.time, "0:00:00.5");
    std::vector<std::string> sounds;
    for (const std::string& line : scripted_log())
        if (line.find("sound") != std::string::npos) sounds.push_back(line);
    const std::vector<std::string> expected = {
        "1280 sound 1000", "1480 nosound", "2280 sound 1000", "2480 nosound",
        "3280 sound 1000", "3480 nosound", "4280 sound 1000", "4480 nosound",
        "5280 sound 1000", "6280 nosound"};
    EXPECT_EQ(sounds, expected);
    // The fade at the end leaves the hardware palette black.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(dac_entries()[i], 0) << i;
}

TEST_F(PlayTest, LevelOneWonOnTheRightPegToTheTenth) {
    type_keys(clock_start + 1000, "EL");
    type_keys(clock_start + 12'345, "E");
    type_keys(clock_start + 20'000, "X"); // not reached when the game is won
    const game_end end = play(1);
    EXPECT_EQ(end.result, 1);
    EXPECT_EQ(end.time, "0:00:12.3");
    EXPECT_EQ(beeps_in_play(), 0);
    EXPECT_TRUE(rim_marked(1, 1, 0));
    EXPECT_FALSE(groove_lifted(1, 1, 0));
    EXPECT_FALSE(base_marked(0));
    EXPECT_TRUE(clock_box_shows("0:00:12.3"));
}

TEST_F(PlayTest, LevelTwoWonOnTheMiddlePegWithSpaceAndEnter) {
    // d0 to the right peg, d1 to the middle, d0 onto it.
    type_keys(clock_start + 100, "SLERSRERELSX");
    const game_end end = play(2);
    EXPECT_EQ(end.result, 1);
    EXPECT_EQ(end.time, "0:00:01.1");
    EXPECT_EQ(beeps_in_play(), 0);
    EXPECT_TRUE(rim_marked(2, 2, 0));
    EXPECT_FALSE(rim_marked(2, 1, 1));
    EXPECT_FALSE(base_marked(0));
    EXPECT_FALSE(base_marked(1));
}

// Three discs out to the other pegs and back to the left peg: no win, and the board is
// exactly the starting one, so every disc taken away left its saved background behind.
TEST_F(PlayTest, StackRebuiltOnTheLeftPegGoesOnAndLeavesTheStartingBoard) {
    const std::vector<std::uint8_t> start = starting_board(3);
    type_keys(clock_start + 100, "ELE"
                                 "RERE"
                                 "RELE"
                                 "ERE"
                                 "LELE"
                                 "LERE"
                                 "X");
    const game_end end = play(3);
    EXPECT_EQ(end.result, 2);
    EXPECT_EQ(beeps_in_play(), 0);
    EXPECT_TRUE(outside_clock_box_equal(start, screen_pixels()));
}

// The keys that solve the puzzle for `count` discs from peg `from` to peg `to`, the cursor
// walking with Left only; `cursor` follows it.
void solving_keys(int count, int from, int to, int& cursor, std::string& keys) {
    if (count == 0) return;
    const int spare = 3 - from - to;
    solving_keys(count - 1, from, spare, cursor, keys);
    for (const int peg : {from, to}) {
        keys.append(static_cast<std::size_t>((peg - cursor + 3) % 3), 'L');
        keys += 'E';
        cursor = peg;
    }
    solving_keys(count - 1, spare, to, cursor, keys);
}

// All 255 moves of eight discs onto the middle peg: every place of every stack used, boxes
// overlapping across pegs. The board left is exactly the stack built afresh on the middle peg.
TEST_F(PlayTest, EightDiscsSolvedOnTheMiddlePegLeaveACleanBoard) {
    test_seam::reset_graphics();
    zobraz_BMP("pozadie.tmb", 0, 0, rgb_paleta.data());
    for (const auto& peg : peg_points) hracie_pole(peg[0], peg[1], 8, 0);
    for (int p = 1; p <= 8; ++p)
        kotuc(peg_points[2][0], disc_y(2, p), 8 - p, 0, p == 8, disc_thickness);
    const std::vector<std::uint8_t> solved = screen_copy();

    start_scripted();
    std::string keys;
    int cursor = 0;
    solving_keys(8, 0, 2, cursor, keys);
    type_keys(clock_start + 100, (keys + "X").c_str());
    const game_end end = play(8);
    EXPECT_EQ(end.result, 1);
    EXPECT_EQ(beeps_in_play(), 0);
    EXPECT_TRUE(outside_clock_box_equal(solved, screen_pixels()));
}

struct disc_look {
    int peg, position, number;
    bool marked, lifted;
};
struct base_look {
    int peg;
    bool marked;
};
struct look_case {
    const char* what;
    std::int16_t level;
    const char* keys;
    int beeps;
    std::vector<disc_look> discs;
    std::vector<base_look> bases;
};

// Cases print as their description rather than as raw bytes.
void PrintTo(const look_case& c, std::ostream* os) {
    *os << c.what;
}

const look_case look_cases[] = {
    {"lift on an empty peg is silent",
     2,
     "LEX",
     0,
     {{0, 2, 0, false, false}},
     {{1, true}, {2, false}}},
    {"put back on its own peg", 2, "EEX", 1, {{0, 2, 0, true, false}}, {}},
    {"lifted again after the put back", 2, "EEEX", 1, {{0, 2, 0, true, true}}, {}},
    {"a move made", 2, "ELEX", 0, {{1, 1, 0, true, false}, {0, 1, 1, false, false}}, {{2, false}}},
    // d0 to the right peg, d1 lifted and refused there: the cursor comes back to the left
    // peg, so the last Enter lifts d1 again.
    {"refused move",
     2,
     "ELERELEEX",
     1,
     {{0, 1, 1, true, true}, {1, 1, 0, false, false}},
     {{2, false}}},
    {"carried one left", 3, "ELX", 0, {{0, 3, 0, false, true}}, {{1, true}, {2, false}}},
    {"carried two left", 3, "ELLX", 0, {{0, 3, 0, false, true}}, {{1, false}, {2, true}}},
    {"carried round to the left", 3, "ELLLX", 0, {{0, 3, 0, true, true}}, {{1, false}, {2, false}}},
    {"carried one right", 3, "ERX", 0, {{0, 3, 0, false, true}}, {{1, false}, {2, true}}},
    {"carried two right", 3, "ERRX", 0, {{0, 3, 0, false, true}}, {{1, true}, {2, false}}},
    {"carried round to the right",
     3,
     "ERRRX",
     0,
     {{0, 3, 0, true, true}},
     {{1, false}, {2, false}}},
    {"other keys do nothing", 2, "PaqE\x01X", 0, {{0, 2, 0, true, true}}, {}},
};

class LookTest : public testing::TestWithParam<look_case> {
  protected:
    void SetUp() override { start_scripted(); }
};

// Every case ends with Esc, so each also gives up, some while carrying.
TEST_P(LookTest, MarksLiftsAndBeeps) {
    const look_case& c = GetParam();
    type_keys(clock_start + 100, c.keys);
    const game_end end = play(c.level);
    EXPECT_EQ(end.result, 2);
    EXPECT_EQ(beeps_in_play(), c.beeps);
    for (const disc_look& d : c.discs) {
        SCOPED_TRACE(testing::Message() << "disc " << d.number);
        EXPECT_EQ(rim_marked(d.peg, d.position, d.number), d.marked);
        EXPECT_EQ(groove_lifted(d.peg, d.position, d.number), d.lifted);
    }
    for (const base_look& b : c.bases) {
        SCOPED_TRACE(testing::Message() << "base " << b.peg);
        EXPECT_EQ(base_marked(b.peg), b.marked);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LookTest, testing::ValuesIn(look_cases),
                         [](const testing::TestParamInfo<look_case>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Keys typed ahead during the countdown never move a disc or the cursor, so no game is timed
// without being played; a typed-ahead Esc still gives up and a p still pauses at the start.
TEST_F(PlayTest, KeysTypedDuringTheCountdownAreDroppedButEscAndPauseAct) {
    struct typed_ahead_case {
        const char* typed;
        const char* after_start; // typed from a second after the clock's start
        int result;
        const char* time;
    };
    const typed_ahead_case cases[] = {
        {"ELE", "X", 2, "0:00:01.0"},   // the win typed ahead is dropped
        {"ELRXE", "", 2, "0:00:00.0"},  // Esc among them gives up at once
        {"LpEX", " X", 2, "0:00:00.6"}, // p pauses at once; the fade up after it counts
        {"EEEEEEEEEEEEEEEEE", "ELE", 1, "0:00:01.2"}, // a full buffer, drained
    };
    for (const typed_ahead_case& c : cases) {
        SCOPED_TRACE(c.typed);
        start_scripted();
        type_keys(1000, c.typed);
        type_keys(clock_start + 1000, c.after_start);
        const game_end end = play(1);
        EXPECT_EQ(end.result, c.result);
        EXPECT_EQ(end.time, c.time);
    }
}

// Keys typed after the key that ends a pause, while the screen fades up again, would act at
// once as moves made while the board could be studied: they are dropped, but for the first
// Esc or p among them, which gives up or pauses again once the clock runs.
TEST_F(PlayTest, KeysTypedWhileAPauseEndsAreDroppedButEscAndPauseAct) {
    struct resumed_case {
        const char* typed; // the first ends the pause; the rest come during its fade up
        int result;
        const char* time;
    };
    const resumed_case cases[] = {
        {" ELE", 2, "0:00:04.1"},  // the win typed ahead is dropped; Esc later gives up
        {" ELXE", 2, "0:00:01.1"}, // Esc among them gives up once the screen is up
        {" EpLE", 2, "0:00:01.7"}, // p pauses again; the later keys end it and give up
        {"LELE", 2, "0:00:04.1"},  // an arrow ends it; its second code is not a move either
    };
    for (const resumed_case& c : cases) {
        SCOPED_TRACE(c.typed);
        start_scripted();
        type_keys(clock_start + 500, "p");
        type_keys(clock_start + 1000, c.typed);
        type_keys(clock_start + 4500, " X");
        const game_end end = play(1);
        EXPECT_EQ(end.result, c.result);
        EXPECT_EQ(end.time, c.time);
    }
}

// A game won after a day and 1.7 seconds is stored as the worst time, not as 0:00:01.7.
TEST_F(PlayTest, AGameOfADayIsTimedAtTheCap) {
    constexpr std::uint64_t day_ms = 24ull * 3'600'000;
    type_keys(clock_start + 1000, "EL");
    type_keys(clock_start + day_ms + 1700, "E");
    const game_end end = play(1);
    EXPECT_EQ(end.result, 1);
    EXPECT_EQ(end.time, "9:59:59.9");
}

// A minute of pause does not count; the fade up after it does. The window's buffer missing
// changes nothing the player keeps: the same time, the same board.
TEST_F(PlayTest, PauseStopsTheClockWithOrWithoutItsBuffer) {
    const auto script = [] {
        type_keys(clock_start + 1000, "p");
        type_keys(clock_start + 61'000, "x");
        type_keys(clock_start + 62'000, "EL");
        type_keys(clock_start + 63'050, "E");
    };
    script();
    const game_end paused = play(1);
    const std::vector<std::uint8_t> board = screen_copy();
    EXPECT_EQ(paused.result, 1);
    EXPECT_EQ(paused.time, "0:00:03.0");

    start_scripted();
    test_seam::fail_allocations_after(1); // the disc's buffer, then nothing for the pause
    script();
    const game_end short_of_memory = play(1);
    EXPECT_EQ(short_of_memory.result, 1);
    EXPECT_EQ(short_of_memory.time, "0:00:03.0");
    EXPECT_TRUE(outside_clock_box_equal(board, screen_pixels()));

    start_scripted();
    type_keys(clock_start + 1000, "ELE");
    const game_end unpaused = play(1);
    EXPECT_EQ(unpaused.time, "0:00:01.2");
    EXPECT_TRUE(outside_clock_box_equal(board, screen_pixels()));
}

// A shot's pixel as red, green, blue.
std::array<int, 3> shot_pixel(const std::string& file, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {-1, -1, -1};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {-1, -1, -1};
    const std::uint8_t* p = &pixels[(y * screen_width + x) * 3];
    return {p[0], p[1], p[2]};
}

// How palette index `index` looks after the pause's dimming, 32 steps of 4 in 255, as the
// screen shows the DAC's six bits.
std::array<int, 3> dimmed(int index) {
    std::array<int, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const int dac = std::max((rgb_paleta[3 * index + i] >> 2) - 32, 0);
        rgb[i] = (dac << 2) | (dac >> 4);
    }
    return rgb;
}

// While paused the board is dimmed but still there, under a window on the window colour; with
// no memory for the screen under the window, the window is left out and the picture shows.
TEST_F(PlayTest, PauseDimsTheBoardUnderItsWindow) {
    const std::string shot = (std::filesystem::temp_directory_path() /
                              ("tumbo-pause-" + std::to_string(getpid()) + ".png"))
                                 .string();
    const int face_x = 236, face_y = 256;   // inside the window's face, clear of its text
    const int board_x = 158, board_y = 380; // the base of the left peg, beside the disc
    for (const bool short_of_memory : {false, true}) {
        SCOPED_TRACE(short_of_memory ? "no buffer for the window" : "window saved");
        start_scripted();
        nastav_farby(rgb_paleta.data());
        if (short_of_memory) test_seam::fail_allocations_after(1);
        type_keys(clock_start + 1000, "p");
        scripted_shot_at(clock_start + 1500, shot);
        type_keys(clock_start + 2000, "x");
        type_keys(clock_start + 3000, "ELE");
        ASSERT_EQ(play(1).result, 1);
        // The board as the game left it is the board under the pause.
        EXPECT_EQ(shot_pixel(shot, board_x, board_y), dimmed(getpixel(board_x, board_y)));
        EXPECT_NE(getpixel(face_x, face_y), 250);
        const int face = short_of_memory ? getpixel(face_x, face_y) : 250;
        EXPECT_EQ(shot_pixel(shot, face_x, face_y), dimmed(face));
    }
    // Both probes tell a dimmed screen from a black one, and the window from the picture.
    constexpr std::array<int, 3> black{0, 0, 0};
    EXPECT_NE(dimmed(250), black);
    EXPECT_NE(dimmed(getpixel(board_x, board_y)), black);
    std::filesystem::remove(shot);
}

// The pause reads only the leading code of an arrow key; the loop then sees its second code as
// a plain character and ignores it, so the cursor stays on the left peg.
TEST_F(PlayTest, ArrowEndingAPauseDoesNotMoveTheCursor) {
    type_keys(clock_start + 100, "pL");
    type_keys(clock_start + 2000, "ELEX");
    const game_end end = play(1);
    EXPECT_EQ(end.result, 1);
}

// ---- taps on the pegs' columns ----

// The tap keys the game read, by peg.
std::vector<int> tapped_pegs() {
    std::vector<int> pegs;
    for (const std::string& line : scripted_log()) {
        const std::size_t at = line.find(" key 0 ");
        if (at == std::string::npos) continue;
        const int scan = std::stoi(line.substr(at + 7));
        if (scan >= scancode::tap_peg_first) pegs.push_back(scan - scancode::tap_peg_first);
    }
    return pegs;
}

// Each peg's column reaches halfway to the next peg and the outer ones to the screen's edges.
// A tap gives a key only while the game runs: not in the countdown, not after the game.
TEST_F(PlayTest, PegColumnsSplitTheScreenHalfwayBetweenThePegs) {
    scripted_tap_at(2000, 130); // in the countdown
    std::uint64_t at = clock_start + 100;
    for (const int x : {0, 225, 226, 415, 416, 639}) {
        scripted_tap_at(at, x);
        at += key_gap;
    }
    type_keys(at, "X");
    scripted_tap_at(at + key_gap, 130); // after the game
    EXPECT_EQ(play(1).result, 2);
    EXPECT_EQ(tapped_pegs(), (std::vector<int>{0, 0, 2, 2, 1, 1}));
    EXPECT_EQ(scripted_screen_context().region_count, 0);
}

struct tap_case {
    const char* what;
    std::int16_t level;
    std::vector<int> taps; // frame columns
    const char* keys;      // what a player types instead: an Enter (E) for each tap
    int result;
    int beeps;
};

void PrintTo(const tap_case& c, std::ostream* os) {
    *os << c.what;
}

// The arrows' shorter way round: from the left peg the right one is one Left away.
const tap_case tap_cases[] = {
    {"one disc to the right peg", 1, {130, 510}, "ELE", 1, 0},
    {"one disc to the middle from the screen's edges", 1, {0, 226}, "ERE", 1, 0},
    {"two discs onto the right peg", 2, {130, 320, 10, 639, 320, 416}, "ERELELELERE", 1, 0},
    {"put back, then refused", 2, {225, 130, 130, 510, 130, 510}, "EEELERELEX", 2, 2},
    {"a tap on an empty peg with nothing lifted", 2, {320, 130}, "RELEX", 2, 0},
};

class TapTest : public testing::TestWithParam<tap_case> {
  protected:
    void SetUp() override { start_scripted(); }
};

// Taps alone play the game exactly as the arrows and Enter do: the same result, time, beeps
// and board.
TEST_P(TapTest, PlaysAsTheKeysDo) {
    const tap_case& c = GetParam();
    // Each tap comes when the player's Enter would, an Esc as the player's.
    std::size_t next_tap = 0;
    std::uint64_t at = clock_start + 100;
    for (const char* k = c.keys; *k != '\0'; ++k, at += key_gap) {
        if (*k == 'E') {
            ASSERT_LT(next_tap, c.taps.size());
            scripted_tap_at(at, c.taps[next_tap++]);
        }
        if (*k == 'X') type_keys(at, "X");
    }
    ASSERT_EQ(next_tap, c.taps.size());
    const game_end tapped = play(c.level);
    const int tapped_beeps = beeps_in_play();
    const std::vector<std::uint8_t> board = screen_copy();

    start_scripted();
    type_keys(clock_start + 100, c.keys);
    const game_end typed = play(c.level);
    EXPECT_EQ(tapped.result, c.result);
    EXPECT_EQ(typed.result, c.result);
    EXPECT_EQ(tapped.time, typed.time);
    EXPECT_EQ(tapped_beeps, c.beeps);
    EXPECT_EQ(beeps_in_play(), c.beeps);
    EXPECT_TRUE(outside_clock_box_equal(board, screen_pixels()));
}

INSTANTIATE_TEST_SUITE_P(Cases, TapTest, testing::ValuesIn(tap_cases),
                         [](const testing::TestParamInfo<tap_case>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The first buffer fails, so nothing is left allocated when the program ends (the board test
// covers later discs).
TEST_F(PlayTest, OutOfMemoryAtSetUpEndsWith252) {
    test_seam::fail_allocations_after(0);
    type_keys(clock_start + 100, "X");
    int status = -1;
    try {
        play(4);
    } catch (const scripted_exit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 252);
    EXPECT_EQ(scripted_output(), "Dosla pamat!!!!\n");
    for (const std::string& line : scripted_log())
        EXPECT_EQ(line.find("sound"), std::string::npos) << line; // no countdown
}

} // namespace
