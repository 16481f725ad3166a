// Console services on the scripted host: the two-step extended-key protocol, the heap's test
// switch, text output and the end of the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "host/key_buffer.h"
#include "host/script/script_host.h"
#include "program_state.h"

namespace {

class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        scripted_set_end(scripted_end::throwing);
        fresh_scripted_run();
    }
    void TearDown() override { fresh_scripted_run(); }
};

TEST_F(Console, ExtendedKeysGiveZeroThenTheScanCode) {
    scripted_key_at(0, plain_key('a'));
    scripted_key_at(0, extended_key(scancode::up));
    scripted_key_at(0, extended_key(scancode::f12));
    scripted_key_at(0, plain_key(keycode::esc));

    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_EQ(dos::getch(), 0);
    // The second code is waiting: kbhit says so, and reading it takes no key from the buffer.
    EXPECT_NE(dos::kbhit(), 0);
    EXPECT_NE(dos::kbhit(), 0);
    EXPECT_EQ(dos::getch(), scancode::up);
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), scancode::f12);
    EXPECT_NE(dos::kbhit(), 0);
    EXPECT_EQ(dos::getch(), keycode::esc);
    EXPECT_EQ(dos::kbhit(), 0);
    EXPECT_THROW(dos::getch(), scripted_out_of_keys);
}

TEST_F(Console, KeyCodeZeroIsOneCodeWithNothingPending) {
    scripted_key_at(0, plain_key(0));
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::kbhit(), 0);
    scripted_key_at(5, plain_key('q'));
    EXPECT_EQ(dos::getch(), 'q');
}

TEST_F(Console, KbhitConsumesNothing) {
    scripted_key_at(0, plain_key('z'));
    for (int i = 0; i < 3; ++i) EXPECT_NE(dos::kbhit(), 0);
    EXPECT_EQ(dos::getch(), 'z');
    EXPECT_EQ(scripted_log(), (std::vector<std::string>{"0 key 122"}));
}

// The sleeping polls end as their loops would: kbhit_within(10) looks at 0..9 ms and lasts
// 10 ms, leaving a key of the last millisecond for the next reader; kbhit_until looks at the
// time of day before the keys.
TEST_F(Console, SleepingPollsTakeTheTimeOfTheirLoops) {
    struct poll_case {
        const char* what;
        bool until;  // kbhit_until(12:00:00.05) rather than kbhit_within(10)
        long key_at; // -1: no key
        int found;
        std::uint64_t ends_at;
    };
    const poll_case cases[] = {
        {"within: no key", false, -1, 0, 10},
        {"within: a key at once", false, 0, 1, 0},
        {"within: a key in the last round", false, 9, 1, 9},
        {"within: a key in the last millisecond waits", false, 10, 0, 10},
        {"until: no key", true, -1, 0, 50},
        {"until: a key before the time", true, 49, 1, 49},
        {"until: the time before a key of the same moment", true, 50, 0, 50},
    };
    for (const poll_case& c : cases) {
        fresh_scripted_run();
        if (c.key_at >= 0) scripted_key_at(static_cast<std::uint64_t>(c.key_at), plain_key('k'));
        const int found = c.until ? dos::kbhit_until({12, 0, 0, 5}) : dos::kbhit_within(10);
        EXPECT_EQ(found != 0, c.found != 0) << c.what;
        EXPECT_EQ(scripted_now(), c.ends_at) << c.what;
    }
    fresh_scripted_run();
    EXPECT_EQ(dos::kbhit_within(0), 0);
    EXPECT_EQ(scripted_now(), 0u);
}

TEST_F(Console, AllocationsFailAfterTheGivenCount) {
    test_seam::fail_allocations_after(2);
    void* a = dos::farcalloc(100, 1);
    void* b = dos::farcalloc(65535, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(b)[65534], 0);
    EXPECT_EQ(dos::farcalloc(1, 1), nullptr);
    EXPECT_EQ(dos::farcalloc(1, 1), nullptr);
    dos::farfree(a);
    dos::farfree(b);

    test_seam::fail_allocations_after(0);
    EXPECT_EQ(dos::farcalloc(1, 1), nullptr);
    // A reset of the host puts the heap back to never failing.
    fresh_scripted_run();
    void* c = dos::farcalloc(1, 1);
    EXPECT_NE(c, nullptr);
    dos::farfree(c);
}

TEST_F(Console, TextGoesOutThroughTheHost) {
    dos::puts("Special thanks to:");
    dos::printf("%s|%d|%5.1f\n", "abc", -3, 2.5);
    dos::puts("");
    EXPECT_EQ(scripted_output(), "Special thanks to:\nabc|-3|  2.5\n\n");
}

TEST_F(Console, ExitStopsTheToneThenEndsWithTheStatus) {
    dos::sound(440);
    dos::delay(30);
    try {
        dos::exit(254);
        FAIL() << "exit returned";
    } catch (const scripted_exit& e) {
        EXPECT_EQ(e.status, 254);
    }
    EXPECT_EQ(scripted_log(),
              (std::vector<std::string>{"0 sound 440", "30 nosound", "30 exit 254"}));

    // With the speaker already quiet, exit adds nothing but its own line.
    fresh_scripted_run();
    EXPECT_THROW(dos::exit(0), scripted_exit);
    EXPECT_EQ(scripted_log(), (std::vector<std::string>{"0 exit 0"}));
}

// The pictures and the score file each live where the process entry put them.
TEST_F(Console, FilesAreFoundInTheirOwnPlaces) {
    struct place_case {
        const char* pictures;
        const char* scores;
        const char* name;
        const char* path;
    };
    const place_case cases[] = {
        {"", "", "pozadie.tmb", "pozadie.tmb"},
        {"", "", "tumbo.tab", "tumbo.tab"},
        {"/usr/share/tumbo", "/home/a/.local/share/tumbo/", "screen0.tmb",
         "/usr/share/tumbo/screen0.tmb"},
        {"/usr/share/tumbo", "/home/a/.local/share/tumbo/", "tumbo.tab",
         "/home/a/.local/share/tumbo/tumbo.tab"},
        {"pics/", nullptr, "tumbo.tab", "tumbo.tab"},
    };
    for (const place_case& c : cases) {
        dos::set_file_places(c.pictures, c.scores);
        EXPECT_EQ(dos::file_path(c.name), c.path) << c.pictures << " " << c.name;
    }
    test_seam::reset_console();
    EXPECT_EQ(dos::file_path("napoved.tmb"), "napoved.tmb");
}

// The player hears of a file that cannot be read once, with the place it was looked for.
TEST_F(Console, AnUnreadableFileIsNamedOnceWithItsPlace) {
    dos::set_file_places("/usr/share/tumbo", "/home/a/.local/share/tumbo");
    dos::report_unreadable_file("screen2.tmb");
    dos::report_unreadable_file("screen2.tmb");
    dos::report_unreadable_file("tumbo.tab");
    dos::set_file_places("", "");
    dos::report_unreadable_file("napoved.tmb");
    dos::report_unreadable_file("screen2.tmb");
    EXPECT_EQ(
        scripted_notices(),
        (std::vector<std::string>{
            "cannot read screen2.tmb in /usr/share/tumbo; the game goes on without it",
            "cannot read tumbo.tab in /home/a/.local/share/tumbo; the game goes on without it",
            "cannot read napoved.tmb in the current directory; the game goes on without it",
        }));
    EXPECT_EQ(scripted_output(), ""); // never on the text screen
    // A fresh start has reported nothing yet.
    fresh_scripted_run();
    dos::report_unreadable_file("screen2.tmb");
    EXPECT_EQ(scripted_notices().size(), 1u);
}

// A screen's table of keys reaches the host whole; a screen without keys gives none.
TEST_F(Console, TheHostHearsTheKeysOfAScreen) {
    constexpr host_screen_key keys[] = {{plain_key('S'), key_role::start_game},
                                        {extended_key(scancode::left), key_role::other},
                                        {plain_key(keycode::esc), key_role::quit}};
    dos::screen_context(host_screen::menu, keys);
    const host_screen_context& menu = scripted_screen_context();
    EXPECT_EQ(menu.screen, host_screen::menu);
    ASSERT_EQ(menu.key_count, 3);
    EXPECT_EQ(menu.keys, keys);
    dos::screen_context(host_screen::none);
    EXPECT_EQ(scripted_screen_context().key_count, 0);
}

} // namespace
