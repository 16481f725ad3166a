// The script language and the scripted host's virtual clock.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/key_buffer.h"
#include "host/script/script.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"

namespace fs = std::filesystem;

namespace {

// ---- The parser ----

bool same_key(host_key a, host_key b) {
    // Only the field that matters for the key's kind is compared: the scan code of an extended
    // key, the character code of a plain one. Whatever the other field holds makes no difference,
    // but a plain 72 and an extended 72 stay different keys.
    return a.extended == b.extended && (a.extended ? a.scan == b.scan : a.code == b.code);
}

// The script mixes both line endings, blank lines and an indented comment, none of which may
// produce an event or move the time.
TEST(ScriptParser, ReadsEveryCommandAtTheScriptsTime) {
    const auto result = parse_script("# a comment\n"
                                     "clock 23:59:58.50\r\n"
                                     "\n"
                                     "   \t\n"
                                     "shot start.png\n"
                                     "key S\n"
                                     "wait 250\n"
                                     "  # indented comment\n"
                                     "key Up\n"
                                     "type a b\n"
                                     "wait 0\n"
                                     "wait 1000\n"
                                     "key code 0\n"
                                     "shot  out dir/x.png \n");
    // ASSERT leaves the test here on a parse error, so nothing below reads a half-filled script.
    ASSERT_FALSE(result.error) << result.error->line << ": " << result.error->message;
    const script& s = result.parsed;
    EXPECT_EQ(s.clock.hour, 23);
    EXPECT_EQ(s.clock.minute, 59);
    EXPECT_EQ(s.clock.second, 58);
    EXPECT_EQ(s.clock.hundredths, 50);
    // The end is the sum of the waits, 250 + 0 + 1000, not the time of the last key or shot.
    EXPECT_EQ(s.end, 1250u);

    // The line "type a b" becomes three keys at one time, the space between the letters among
    // them. "wait 0" is accepted and adds nothing, so only the final wait separates 'b' from the
    // key with code 0.
    const std::vector<script_key> expected = {
        {0, plain_key('S')},   {250, extended_key(scancode::up)},
        {250, plain_key('a')}, {250, plain_key(' ')},
        {250, plain_key('b')}, {1250, plain_key(0)},
    };
    ASSERT_EQ(s.keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.keys[i].at, expected[i].at) << i;
        EXPECT_TRUE(same_key(s.keys[i].key, expected[i].key)) << i;
    }
    ASSERT_EQ(s.shots.size(), 2u);
    EXPECT_EQ(s.shots[0].at, 0u);
    EXPECT_EQ(s.shots[0].file, "start.png");
    EXPECT_EQ(s.shots[1].at, 1250u);
    // Blanks around a file name are dropped while the one inside it stays, so a path may contain
    // spaces.
    EXPECT_EQ(s.shots[1].file, "out dir/x.png");
    EXPECT_EQ(s.shots[0].keys_before, 0u);
    // A shot records how many keys the script gave before it. Time alone can't order a shot
    // against keys of the same moment; this count does.
    EXPECT_EQ(s.shots[1].keys_before, 6u);
}

TEST(ScriptParser, KeyNames) {
    const std::vector<std::pair<std::string, host_key>> cases = {
        {"S", plain_key('S')},        {"p", plain_key('p')},      {"4", plain_key('4')},
        {"#", plain_key('#')},        {"~", plain_key('~')},      {" ", plain_key(' ')},
        {"Esc", plain_key(27)},       {"Enter", plain_key(13)},   {"Space", plain_key(32)},
        {"Backspace", plain_key(8)},  {"Tab", plain_key(9)},      {"Up", extended_key(72)},
        {"Down", extended_key(80)},   {"Left", extended_key(75)}, {"Right", extended_key(77)},
        {"Home", extended_key(71)},   {"End", extended_key(79)},  {"PgUp", extended_key(73)},
        {"PgDn", extended_key(81)},   {"Ins", extended_key(82)},  {"Del", extended_key(83)},
        {"F1", extended_key(59)},     {"F10", extended_key(68)},  {"F11", extended_key(133)},
        {"F12", extended_key(134)},   {"code 0", plain_key(0)},   {"code 200", plain_key(200)},
        {"code 255", plain_key(255)},
    };
    // The name " " yields a line with two spaces after "key": the first separates, the second is
    // the key itself. Trailing blanks therefore can't be trimmed from a key line as they are from
    // a shot's file name.
    for (const auto& [name, key] : cases) {
        const auto result = parse_script("key " + name + "\n");
        ASSERT_FALSE(result.error) << "key " << name << ": " << result.error->message;
        ASSERT_EQ(result.parsed.keys.size(), 1u) << name;
        EXPECT_TRUE(same_key(result.parsed.keys[0].key, key)) << name;
    }
}

// An error carries the number of the offending line, counted from 1, with comments and blank lines
// included: in "# c", an empty line, "wait x" it is 3.
TEST(ScriptParser, ErrorsNameTheLine) {
    struct bad {
        std::string text;
        int line;
    };
    // A clock line is refused once a wait, a key or typed text has come before it, even if the
    // time is still 0. Numbers are tried just outside their ranges: 256 for a key code, 640 for a
    // tap, 24 hours, 60 minutes or seconds. The string with the zero byte is built with an
    // explicit length, since a plain literal would end at that byte and become a valid "wait 1".
    const std::vector<bad> cases = {
        {"jump 3", 1},
        {"wait 10\nclock 08:00:00.00", 2},
        {"key a\nclock 08:00:00.00", 2},
        {"type x\nclock 08:00:00.00", 2},
        {"# c\n\nwait x", 3},
        {"wait", 1},
        {"wait -5", 1},
        {"wait 1.5", 1},
        {"wait 99999999999999999999999", 1},
        {"key", 1},
        {"key ", 1},
        {"key Foo", 1},
        {"key F13", 1},
        {"key code 256", 1},
        {"key code -1", 1},
        {"key code", 1},
        {"key ab", 1},
        {"type", 1},
        {"type caf\xc3\xa9", 1},
        {"type a\tb", 1},
        {"tap", 1},
        {"tap 640", 1},
        {"tap -1", 1},
        {"shot", 1},
        {"shot   ", 1},
        {"clock 24:00:00.00", 1},
        {"clock 12:60:00.00", 1},
        {"clock 12:00:60.00", 1},
        {"clock 1:00:00.00", 1},
        {"clock 12:00:00", 1},
        {"Wait 5", 1},
        {"wait 1\r\nbogus\r\nwait 2\r\n", 2},
        {std::string("wait 1\0", 7), 1},
        {"shot a.png\nkey \x1b", 2},
    };
    for (const bad& c : cases) {
        const auto result = parse_script(c.text);
        ASSERT_TRUE(result.error) << "accepted: " << c.text;
        EXPECT_EQ(result.error->line, c.line) << c.text;
        EXPECT_FALSE(result.error->message.empty()) << c.text;
        // The message is printed on a terminal: nothing but printable ASCII.
        for (char ch : result.error->message) EXPECT_TRUE(ch >= 32 && ch <= 126) << c.text;
    }
    // A clock after a shot only is still at the start of the run.
    EXPECT_FALSE(parse_script("shot a.png\nclock 08:00:00.00\n").error);
}

// ---- The virtual clock ----

class VirtualClock : public ::testing::Test {
  protected:
    // With the throwing end, running out of keys and exiting come back as exceptions the tests can
    // catch. The display is opened before the fresh run because opening it would otherwise leave
    // entries in the log the tests compare in full.
    void SetUp() override {
        scripted_set_end(scripted_end::throwing);
        test_seam::reset_graphics();
        open_scripted_display(); // before the reset, so that the log starts empty
        fresh_scripted_run();
        // Other builds may run the same test at the same moment: the process id keeps them apart.
        dir = fs::temp_directory_path() /
              ("tumbo-script-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, and a leftover picture would mislead the checks that
        // a shot has not been taken yet.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fresh_scripted_run();
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(VirtualClock, TimeOfDayIsTheStartPlusVirtualTime) {
    struct reading {
        host_time start;
        unsigned elapsed_ms;
        host_time expected;
    };
    // The sum wraps at midnight and ignores whole days: 86'400'020 ms is one day and 20 ms, so
    // 23:59:59.99 gains two hundredths and reads 0:00:00.01. In the last case 3'723'450 ms is 1 h,
    // 2 min, 3 s and 45 hundredths.
    const std::vector<reading> cases = {
        {{12, 0, 0, 0}, 0, {12, 0, 0, 0}},
        {{12, 0, 0, 0}, 9, {12, 0, 0, 0}}, // hundredths truncated
        {{12, 0, 0, 0}, 10, {12, 0, 0, 1}},
        {{8, 59, 59, 99}, 10, {9, 0, 0, 0}},
        {{23, 59, 59, 95}, 57, {0, 0, 0, 0}}, // past midnight
        {{23, 59, 59, 99}, 86'400'020, {0, 0, 0, 1}},
        {{0, 0, 0, 0}, 3'723'450, {1, 2, 3, 45}},
    };
    for (const reading& r : cases) {
        // A fresh run sets the virtual time back to 0, so the check on scripted_now sees this
        // case's delay alone.
        fresh_scripted_run(r.start);
        dos::delay(r.elapsed_ms);
        EXPECT_EQ(scripted_now(), r.elapsed_ms);
        const dos::time_of_day t = dos::gettime();
        EXPECT_EQ((std::array<int, 4>{t.hour, t.minute, t.second, t.hundredths}),
                  (std::array<int, 4>{r.expected.hour, r.expected.minute, r.expected.second,
                                      r.expected.hundredths}))
            << r.start.hour << ":" << r.start.minute << " + " << r.elapsed_ms;
    }
}

// The wait takes no real time: the clock jumps to the arrival of the next key, from 0 to 250 and
// later from 350 to 900.
TEST_F(VirtualClock, GetchWaitsForTheNextKeysArrival) {
    scripted_key_at(250, plain_key('x'));
    scripted_key_at(900, extended_key(scancode::down));
    dos::sound(1000);
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_EQ(scripted_now(), 250u);
    dos::nosound();
    dos::delay(100);
    // An extended key takes two reads, a 0 and then its scan code. The second read returns at
    // once, with the clock still at 900.
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), scancode::down);
    EXPECT_EQ(scripted_now(), 900u);
    // Entries begin with the virtual time. Both reads of the extended key share a single entry,
    // "900 key 0 80".
    EXPECT_EQ(scripted_log(), (std::vector<std::string>{"0 sound 1000", "250 key 120",
                                                        "250 nosound", "900 key 0 80"}));
}

// An empty poll costs 1 ms unless a wait came since the poll before it. Without that cost a loop
// that only polls would stand still in virtual time and never reach the next key.
TEST_F(VirtualClock, PollingPacesItselfOnlyWithoutDelays) {
    // A tight loop, time-of-day reads in between included: 1 ms per empty poll.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dos::kbhit(), 0);
        dos::gettime();
    }
    // Reading the time of day does not count as a wait; if it did, these polls would be free and
    // the clock would still show 0.
    EXPECT_EQ(scripted_now(), 10u);

    // A loop that delays between its polls is paced by its delays alone (its first poll still
    // follows the tight loop's last one directly).
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dos::kbhit(), 0);
        dos::delay(5);
    }
    // 10 from the tight loop, 1 for the poll that directly follows it, and four delays of 5 make
    // 31.
    EXPECT_EQ(scripted_now(), 31u);

    // A key read counts as a wait too.
    scripted_key_at(40, plain_key('k'));
    dos::getch();
    EXPECT_EQ(dos::kbhit(), 0);
    // The read moved the clock from 31 to 40, and the first poll after it is free. The next one
    // has no wait before it and brings 41.
    EXPECT_EQ(scripted_now(), 40u);
    EXPECT_EQ(dos::kbhit(), 0);
    EXPECT_EQ(scripted_now(), 41u);
}

TEST_F(VirtualClock, KeysEnterTheBufferAtTheirArrival) {
    scripted_key_at(3, plain_key('a'));
    int empty_polls = 0;
    while (dos::kbhit() == 0) ++empty_polls;
    // The polls at 0, 1 and 2 find nothing and move the clock on by 1 each; the fourth, at 3, sees
    // the key.
    EXPECT_EQ(empty_polls, 3);
    EXPECT_EQ(scripted_now(), 3u);
    EXPECT_EQ(dos::getch(), 'a');
}

TEST_F(VirtualClock, AFullBufferDropsArrivingKeys) {
    // The buffer holds 15 keys, so 'a' to 'o' fit and 'p' is lost for good rather than delivered
    // later.
    for (int i = 0; i < 16; ++i) scripted_key_at(0, plain_key('a' + i));
    scripted_key_at(10, plain_key('Z'));
    EXPECT_EQ(dos::getch(), 'a'); // the 16th ('p') found the buffer full
    dos::delay(20);               // 'Z' arrives while there is room for one
    std::string read;
    try {
        // The exception is the only way out of this loop: getch throws once no key is buffered or
        // still to come.
        for (;;) read += static_cast<char>(dos::getch());
    } catch (const scripted_out_of_keys&) {
    }
    EXPECT_EQ(read, "bcdefghijklmnoZ");
}

// The colour of one pixel of a PNG written by the host.
std::array<int, 3> png_pixel(const fs::path& file, int x, int y) {
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call. The negative colours returned on failure can't occur in a picture, so the caller's
    // comparison fails and shows which step went wrong.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {-1, -1, -1};
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    // Setting the format between the two calls makes libpng convert to three bytes a pixel, which
    // the buffer size and the index below rely on.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {-2, -2, -2};
    // Rows follow each other without padding: pixel (5, 7) starts at (7 * 640 + 5) * 3 = 13455.
    const std::size_t at = (static_cast<std::size_t>(y) * 640 + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// The VGA palette ports depend on order: the index goes to 0x3C8 first, then red, green and blue
// to 0x3C9, with values from 0 to 63.
void set_dac(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    outportb(0x3C8, static_cast<std::uint8_t>(index));
    outportb(0x3C9, r);
    outportb(0x3C9, g);
    outportb(0x3C9, b);
}

TEST_F(VirtualClock, ShotsShowTheScreenThroughTheDacAsTheClockPassesThem) {
    set_dac(1, 63, 32, 0);
    set_dac(2, 0, 1, 62);
    putpixel(5, 7, 1);
    scripted_shot_at(10, (dir / "a.png").string());
    scripted_shot_at(20, (dir / "b.png").string());
    scripted_shot_at(45, (dir / "c.png").string());
    dos::delay(20); // spans 10, not yet 20
    EXPECT_TRUE(fs::exists(dir / "a.png"));
    EXPECT_FALSE(fs::exists(dir / "b.png"));
    putpixel(5, 7, 2);
    // A shot due exactly where a delay ends waits until the clock moves past it. The pixel drawn
    // at 20 is therefore in b.png, and this one delay takes both remaining shots.
    dos::delay(30); // spans 20 and 45
    // Drawn after both shots are due, so a picture taken too late would show colour 0 and fail
    // below.
    putpixel(5, 7, 0);
    // The palette's 0 to 63 is stretched to 0 to 255: 63 becomes 255, 32 becomes 130, 1 becomes 4
    // and 62 becomes 251.
    EXPECT_EQ(png_pixel(dir / "a.png", 5, 7), (std::array<int, 3>{255, 130, 0}));
    EXPECT_EQ(png_pixel(dir / "b.png", 5, 7), (std::array<int, 3>{0, 4, 251}));
    EXPECT_EQ(png_pixel(dir / "c.png", 5, 7), (std::array<int, 3>{0, 4, 251}));
    EXPECT_EQ(png_pixel(dir / "c.png", 6, 7), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(VirtualClock, AScriptsShotComesBeforeTheKeysWrittenAfterItAtTheSameTime) {
    const fs::path before = dir / "before.png", after = dir / "after.png";
    // Both shots and the keys x and y fall at 10, and z at 15. Only their order in the script
    // tells the shots apart.
    const auto result = parse_script("wait 10\nshot " + before.string() + "\nkey x\nkey y\nshot " +
                                     after.string() + "\nwait 5\nkey z\n");
    ASSERT_FALSE(result.error);
    scripted_load(result.parsed);
    set_dac(1, 63, 0, 0);
    set_dac(2, 0, 63, 0);
    set_dac(3, 0, 0, 63);
    // The program draws its answer to each key the moment it reads it.
    putpixel(0, 0, 1);
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_TRUE(fs::exists(before)); // taken as the clock reached 10, before x was read
    EXPECT_FALSE(fs::exists(after));
    putpixel(0, 0, 2);
    EXPECT_EQ(dos::getch(), 'y');
    putpixel(0, 0, 3);
    EXPECT_EQ(dos::getch(), 'z'); // the clock passes 10: the shot after the keys
    EXPECT_EQ(png_pixel(before, 0, 0), (std::array<int, 3>{255, 0, 0}));
    // Colour 3 was drawn after y was read, so blue proves that the second shot waited for the
    // answers to both keys.
    EXPECT_EQ(png_pixel(after, 0, 0), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(VirtualClock, OutOfKeysTakesTheRemainingShotsFirst) {
    scripted_shot_at(5000, (dir / "late.png").string());
    EXPECT_THROW(dos::getch(), scripted_out_of_keys);
    EXPECT_TRUE(fs::exists(dir / "late.png"));
    // The late shot is taken without moving the clock to 5000; giving up costs no virtual time.
    EXPECT_EQ(scripted_now(), 0u);
}

TEST_F(VirtualClock, APollingLoopWithNothingLeftToComeEndsTheRun) {
    scripted_key_at(100, plain_key('g'));
    scripted_shot_at(30'000, (dir / "game.png").string());
    std::string read;
    // The loop has no exit of its own. Empty polls carry the clock past the key at 100 and the
    // shot at 30'000 until the host ends the run by throwing.
    EXPECT_THROW(
        for (;;) {
            if (dos::kbhit()) read += static_cast<char>(dos::getch());
        },
        scripted_out_of_keys);
    EXPECT_EQ(read, "g");
    EXPECT_TRUE(fs::exists(dir / "game.png"));
    // Long after the last event, so a program that runs by itself between polls is not cut off.
    EXPECT_GE(scripted_now(), 90'000u);
}

int quit_calls = 0;
// As a quit handler it must not return: dos::exit throws scripted_exit here, which unwinds through
// the interrupted wait to the test.
void count_and_exit() {
    ++quit_calls;
    dos::exit(0);
}

TEST_F(VirtualClock, AQuitRequestEndsTheProgramAtItsNextWait) {
    struct wait_case {
        const char* name;
        void (*wait)();
        std::uint64_t quit_at;
        std::uint64_t ends_at;
    };
    // The delay is cut short at 50 instead of running to 100. The key wait goes on to the quit
    // request at 70 rather than throwing for lack of keys. In the last case the request is already
    // due at 0, and the poll answers it without moving the clock.
    const std::vector<wait_case> cases = {
        {"inside a delay", [] { dos::delay(100); }, 50, 50},
        {"a key wait with no keys left", [] { dos::getch(); }, 70, 70},
        {"a poll", [] { dos::kbhit(); }, 0, 0},
    };
    for (const wait_case& c : cases) {
        fresh_scripted_run();
        dos::set_quit_handler(count_and_exit);
        quit_calls = 0;
        scripted_request_quit_at(c.quit_at);
        dos::gettime(); // reading the clock is no wait
        EXPECT_EQ(quit_calls, 0) << c.name;
        try {
            c.wait();
            // Reached only if the wait comes back normally, which would mean that the request was
            // missed.
            ADD_FAILURE() << c.name << ": the wait returned";
        } catch (const scripted_exit& e) {
            EXPECT_EQ(e.status, 0) << c.name;
        }
        EXPECT_EQ(quit_calls, 1) << c.name;
        EXPECT_EQ(scripted_now(), c.ends_at) << c.name;
        EXPECT_EQ(scripted_log().back(), std::to_string(c.ends_at) + " exit 0") << c.name;
    }
}

// A tap gives the key of the region under it in the screen of its arrival, or nothing.
TEST_F(VirtualClock, TapsTakeTheKeyOfTheRegionUnderThemAsTheyArrive) {
    // The first two taps arrive at 0, the third at 10 together with the key x.
    const auto result = parse_script("tap 9\ntap 639\nwait 10\ntap 300\nkey x\n");
    ASSERT_FALSE(result.error);
    scripted_load(result.parsed);
    constexpr host_screen_key keys[] = {{plain_key('x'), key_role::other}};
    // Both ends of a region belong to it: the tap at 9 still gives 'a', and the one at 639 falls
    // in the second region.
    constexpr host_pointer_region regions[] = {{0, 9, plain_key('a')},
                                               {10, 639, extended_key(scancode::tap_peg_first)}};
    dos::screen_context(host_screen::game, keys, regions);
    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), scancode::tap_peg_first);
    // With the regions gone before the clock reaches 10, the tap at 300 gives no key and the next
    // read gets x. Had it been resolved at loading or against the earlier screen, the second
    // region's key would come first.
    dos::screen_context(host_screen::none);
    EXPECT_EQ(dos::getch(), 'x');
}

TEST_F(VirtualClock, LoadingAParsedScript) {
    const auto result = parse_script("clock 07:30:00.00\nwait 40\ntype hi\nkey Esc\n");
    ASSERT_FALSE(result.error);
    scripted_load(result.parsed);
    EXPECT_EQ(dos::getch(), 'h');
    EXPECT_EQ(dos::getch(), 'i');
    EXPECT_EQ(dos::getch(), 27);
    const dos::time_of_day t = dos::gettime();
    // Loading also sets the start time: 7:30:00.00 plus the 40 ms waited for the keys gives 4
    // hundredths.
    EXPECT_EQ((std::array<int, 4>{t.hour, t.minute, t.second, t.hundredths}),
              (std::array<int, 4>{7, 30, 0, 4}));
}

} // namespace
