// The intro and its timed wait, on the scripted host's virtual clock.
//
// A fade is 64 steps of 15 ms, so one `cakaj(n)` without keys lasts 960 + n + 960 ms: one poll
// and one 1 ms delay per repetition of the hold. Keys are seen only between the fades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/console.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "scratch_dir.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/picture.h"
#include "shell/intro.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t fade_ms = 64 * 15;
constexpr host_key esc = {27, 0, false};
constexpr host_key space = {32, 0, false};
constexpr host_key right_arrow = {0, 77, true};
constexpr host_key letter_a = {'a', 0, false};

const std::vector<std::string> all_pictures = {"screen0.tmb", "screen1.tmb", "screen2.tmb",
                                               "screen3.tmb", "napoved.tmb"};

struct timed_key {
    std::uint64_t ms;
    host_key key;
};

bool dac_is_black() {
    const std::uint8_t* dac = dac_entries();
    return std::all_of(dac, dac + 768, [](std::uint8_t c) { return c == 0; });
}

std::vector<std::uint8_t> screen_copy() {
    return {screen_pixels(), screen_pixels() + screen_width * screen_height};
}

class Intro : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    // A fresh program start: virtual time 0, black palette copy, graphics mode on.
    void start() {
        fresh_program_state();
        ASSERT_EQ(init_graf(), 0);
    }

    // Small stand-ins for the intro pictures that tell one from another: picture k is drawn in
    // horizontal bands of its own indices, with colours of its own.
    void provide(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            int k = static_cast<int>(std::find(all_pictures.begin(), all_pictures.end(), name) -
                                     all_pictures.begin());
            write_picture(dir / name, k);
        }
    }

    static void write_picture(const fs::path& file, int k) {
        std::vector<std::uint8_t> bmp(54 + 1024 + screen_width * screen_height, 0);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put32(2, static_cast<std::uint32_t>(bmp.size()));
        put32(10, 54 + 1024);
        put32(14, 40);
        put32(18, screen_width);
        put32(22, screen_height);
        bmp[26] = 1;
        bmp[28] = 8;
        for (int i = 0; i < 256; ++i) {
            bmp[54 + 4 * i] = static_cast<std::uint8_t>(40 * k);      // blue
            bmp[54 + 4 * i + 1] = static_cast<std::uint8_t>(255 - i); // green
            bmp[54 + 4 * i + 2] = static_cast<std::uint8_t>(i);       // red
        }
        for (int row = 0; row < screen_height; ++row)
            std::fill_n(bmp.begin() + 54 + 1024 + row * screen_width, screen_width,
                        static_cast<std::uint8_t>(k * 40 + row / 48));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()),
                   static_cast<std::streamsize>(bmp.size()));
    }

    // The screen a picture alone leaves, drawn on a cleared screen.
    std::vector<std::uint8_t> picture_alone(const std::string& name) {
        test_seam::reset_graphics();
        std::array<std::uint8_t, 768> palette{};
        EXPECT_EQ(zobraz_BMP(name.c_str(), 0, 0, palette.data()), 0);
        std::vector<std::uint8_t> pixels = screen_copy();
        start();
        return pixels;
    }

    scratch_dir scratch{"tumbo-intro"};
    const fs::path& dir = scratch.path;
};

struct wait_case {
    const char* what;
    std::int16_t wait_ms;
    std::vector<timed_key> keys;
    std::int16_t result;
    std::uint64_t end_ms;
    int left_in_buffer; // the code the next reader gets, or -1 for an empty buffer
};

TEST_F(Intro, WaitEndsOnTimeOnEscOrOnAnyKeyBetweenTheFades) {
    const std::vector<wait_case> cases = {
        {"time runs out", 10, {}, 0, 2 * fade_ms + 10, -1},
        {"no hold at zero", 0, {}, 0, 2 * fade_ms, -1},
        {"no hold when negative", -5, {}, 0, 2 * fade_ms, -1},
        {"Esc during the fade up, seen at the first poll", 3000, {{0, esc}}, 1, 2 * fade_ms, -1},
        {"a letter in the hold", 3000, {{1500, letter_a}}, 2, 1500 + fade_ms, -1},
        {"an extended key is consumed whole", 3000, {{1500, right_arrow}}, 2, 1500 + fade_ms, -1},
        {"a key in the fade down stays for the next reader",
         3000,
         {{fade_ms + 3000 + 100, letter_a}},
         0,
         2 * fade_ms + 3000,
         'a'},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        for (const timed_key& k : c.keys) scripted_key_at(k.ms, k.key);
        EXPECT_EQ(cakaj(c.wait_ms), c.result);
        EXPECT_EQ(scripted_now(), c.end_ms);
        EXPECT_TRUE(dac_is_black());
        if (c.left_in_buffer < 0) {
            EXPECT_EQ(dos::kbhit(), 0);
        } else {
            ASSERT_NE(dos::kbhit(), 0);
            EXPECT_EQ(dos::getch(), c.left_in_buffer);
        }
    }
}

struct intro_case {
    const char* what;
    std::vector<std::string> pictures; // the files present
    std::vector<timed_key> keys;
    std::uint64_t end_ms;
    const char* last_shown; // the picture on screen at the end, or nullptr for an untouched one
};

// Holds of 10, 3000, 3000, 10000 and 10000 ms, 7000 for the last picture, six fades up and six
// down.
constexpr std::uint64_t whole_intro_ms = 33010 + 12 * fade_ms;
// The first picture fades up from 1920 to 2880 and holds until 5880.
constexpr std::uint64_t first_picture_up = 2 * fade_ms + 10 + fade_ms;

TEST_F(Intro, PicturesHoldTheirTimesAndKeysCutThem) {
    const std::vector<intro_case> cases = {
        {"no keys", all_pictures, {}, whole_intro_ms, "napoved.tmb"},
        {"Esc in the black pause", all_pictures, {{0, esc}}, 2 * fade_ms, nullptr},
        {"Esc on the first picture",
         all_pictures,
         {{2000, esc}},
         first_picture_up + fade_ms,
         "screen0.tmb"},
        {"a key skips one picture",
         all_pictures,
         {{2000, space}},
         whole_intro_ms - 3000,
         "napoved.tmb"},
        {"an extended key skips one picture only",
         all_pictures,
         {{2000, right_arrow}},
         whole_intro_ms - 3000,
         "napoved.tmb"},
        {"a key in a fade down cuts the next hold",
         all_pictures,
         {{first_picture_up + 3000 + 100, space}},
         whole_intro_ms - 3000,
         "napoved.tmb"},
        {"missing pictures still hold over the last one drawn",
         {"screen0.tmb"},
         {},
         whole_intro_ms,
         "screen0.tmb"},
        {"no pictures at all", {}, {}, whole_intro_ms, nullptr},
    };
    for (const intro_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : all_pictures) fs::remove(dir / name);
        provide(c.pictures);
        start();
        std::vector<std::uint8_t> expected =
            c.last_shown ? picture_alone(c.last_shown) : screen_copy();
        for (const timed_key& k : c.keys) scripted_key_at(k.ms, k.key);
        intro();
        EXPECT_EQ(scripted_now(), c.end_ms);
        EXPECT_TRUE(dac_is_black());
        EXPECT_TRUE(screen_copy() == expected);
        EXPECT_EQ(dos::kbhit(), 0);
    }
}

TEST_F(Intro, KeyInTheLastFadeDownIsLeftForTheMenu) {
    provide(all_pictures);
    scripted_key_at(whole_intro_ms - 500, {'K', 0, false});
    intro();
    EXPECT_EQ(scripted_now(), whole_intro_ms);
    ASSERT_NE(dos::kbhit(), 0);
    EXPECT_EQ(dos::getch(), 'K');
}

TEST_F(Intro, LeavesThePaletteOfTheLastPictureAndNoInterfaceColours) {
    provide(all_pictures);
    std::array<std::uint8_t, 768> expected{};
    test_seam::reset_graphics();
    ASSERT_EQ(zobraz_BMP("napoved.tmb", 0, 0, expected.data()), 0);
    start();
    intro();
    EXPECT_TRUE(rgb_paleta == expected);
    EXPECT_TRUE(std::all_of(rgb_paleta.begin() + 750, rgb_paleta.end(),
                            [](std::uint8_t c) { return c == 0; }));
}

// The window closed (or a signal) while the intro plays: the run ends as a quit from the menu.
TEST_F(Intro, QuitFromOutsideEndsTheRunWithTheCredits) {
    provide(all_pictures);
    fresh_program_state();
    scripted_request_quit_at(5000);
    try {
        program_main();
        ADD_FAILURE() << "the program went on after the quit";
    } catch (const scripted_exit& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(scripted_now(), 5000u);
    EXPECT_FALSE(scripted_display_open());
    const std::string& out = scripted_output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9);
    EXPECT_NE(out.find("\n\nSpecial thanks to:\n"), std::string::npos);
    EXPECT_NE(out.find("Hershey"), std::string::npos);
}

} // namespace
