// Replays: the file's reader and writer, the recording of games played on the scripted host and
// their proof, the forgeries a proof refuses, and what mutated bytes do to the reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/replay.h"
#include "game/play.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "shell/verify.h"

// g++ 12 warns of an overlapping copy inside std::string's operator+ that cannot happen (its
// bug 105329); the strings joined here are the replay texts of the cases.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

// The fade up and the countdown come before the clock starts.
constexpr std::uint64_t clock_start = 64 * 20 + 5 * 1000;

host_key key_for(char c) {
    switch (c) {
    case 'E':
        return plain_key(keycode::enter);
    case 'S':
        return plain_key(keycode::space);
    case 'X':
        return plain_key(keycode::esc);
    case 'L':
        return extended_key(scancode::left);
    case 'R':
        return extended_key(scancode::right);
    case 'U':
        return extended_key(scancode::up);
    default:
        return plain_key(static_cast<unsigned char>(c));
    }
}

// Keys at virtual times: each "+ms:KEYS" moves on by ms, then types the keys a millisecond
// apart.
void type_at(std::uint64_t at, const std::vector<std::pair<int, const char*>>& steps) {
    for (const auto& [wait, keys] : steps) {
        at += static_cast<std::uint64_t>(wait);
        for (const char* k = keys; *k != '\0'; ++k) scripted_key_at(at++, key_for(*k));
    }
}

struct played_game {
    int result;
    std::string time;
    replay_record replay;
    bool recorded;
};

played_game play(int level) {
    char time_text[10] = "9:59:59.9";
    played_game game{};
    game.result = hra(static_cast<std::int16_t>(level), time_text);
    game.time = time_text;
    game.recorded = dos::take_won_replay(&game.replay);
    return game;
}

void fresh_game() {
    fresh_program_state();
    open_scripted_display();
    ASSERT_EQ(chdir(TUMBO_PLAY_DIR), 0);
}

// ---- the file ----

TEST(ReplayFile, WritesAndReadsBackEveryKindOfToken) {
    replay_record replay;
    replay.level = 3;
    replay.time = "0:01:02.3";
    replay.name = std::string("A\\b ") + static_cast<char>(127) + " ";
    replay.program = "1.1.0";
    replay.tokens = {
        {replay_event::dropped_key, plain_key('q'), 0},
        {replay_event::dropped_key, extended_key(scancode::up), 0},
        {replay_event::clock_start, {}, 628},
        {replay_event::key, plain_key(keycode::enter), 700},
        {replay_event::key, extended_key(scancode::left), 700},
        {replay_event::key, plain_key(keycode::pause), 9999},
        {replay_event::key, plain_key(9), 10000},
        {replay_event::key, extended_key(scancode::tap_peg_first + 2), 10001},
        {replay_event::clock_start, {}, 10100},
        {replay_event::dropped_key, plain_key(keycode::space), 10100},
        {replay_event::key, plain_key(keycode::esc), 10100},
    };
    const std::string text = write_replay(replay);
    EXPECT_EQ(text, "tumbo-replay 1\nprogram 1.1.0\nlevel 3\ntime 0:01:02.3\n"
                    "name A\\\\b \\x7f \nkeys 9\n"
                    "-#113-@072628T72E0L9299P1#0091@24299T-S0X\nend\n");
    const replay_reading reading = read_replay(text);
    ASSERT_TRUE(reading.ok) << reading.line << ": " << reading.problem;
    EXPECT_EQ(write_replay(reading.replay), text);
    EXPECT_EQ(reading.replay.name, replay.name);
}

// Every fault is told with its line; nothing is taken on trust.
TEST(ReplayFile, RefusesWhatIsNotAReplayNamingTheLine) {
    const std::string header = "tumbo-replay 1\nprogram 1.1.0\nlevel 1\ntime 0:00:01.0\n";
    struct bad_case {
        std::string text;
        int line;
        const char* problem; // a part of the message
    };
    const bad_case cases[] = {
        {"tumbo-replay 2\n", 1, "version 1"},
        {"", 1, "version 1"},
        {"tumbo-replay 1\nprogram\n", 2, "program version"},
        {"tumbo-replay 1\nprogram 1.1.0\nlevel 9\n", 3, "level from 1 to 8"},
        {"tumbo-replay 1\nprogram 1.1.0\nlevel 1\ntime 0:60:00.0\n", 4, "time"},
        {header + "name ABCDEFGHIJKLMNOP\n", 5, "at most 15"},
        {header + "name tab\there\n", 5, "characters 32 to 127"},
        {header + "name a\\n\n", 5, "escapes"},
        {header + "name x\nkeys two\n", 6, "count of keys"},
        {header + "name x\nkeys 1\n628T05E\nend\n", 7, "bad token"},
        {header + "name x\nkeys 1\n628T5Q\nend\n", 7, "bad token"},
        {header + "name x\nkeys 1\n628T5#300\nend\n", 7, "bad token"},
        {header + "name x\nkeys 1\n628T5#12\nend\n", 7, "bad token"},
        {header + "name x\nkeys 1\n628T5#256\nend\n", 7, "bad token"},
        {header + "name x\nkeys 1\n-T5E\nend\n", 7, "bad token"},
        {header + "name x\nkeys 2\n628T5E\nend\n", 8, "counts 2 keys"},
        {header + "name x\nkeys 1\n628T5E\n", 7, "end line"},
        {header + "name x\nkeys 1\n628T5E\nend\nmore\n", 9, "must be the last"},
        {header + "name x\nkeys 1\n628T3599999E\nend\n", 7, "past the clock"},
        {header + "name x\nkeys 1\n628T\n\n5E\nend\n", 8, "empty line"},
        {header + "name x\nkeys 0\n" + std::string(replay_max_bytes, '1') + "\nend\n", 0, "1 MB"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const replay_reading reading = read_replay(c.text);
        EXPECT_FALSE(reading.ok);
        EXPECT_EQ(reading.line, c.line);
        EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
    }
}

// ---- recording and proving ----

// Games played as a player plays them, with what records differently: a refused move's beep,
// a pause with keys typed while it ends, keys typed in the countdown, an arrow ending a pause,
// taps, a put back. Each replay recorded proves the time the game showed.
TEST(Replay, EveryWonGameProvesTheTimeItShowed) {
    struct game_case {
        const char* what;
        int level;
        std::vector<std::pair<int, const char*>> keys; // from the clock's start
    };
    const game_case cases[] = {
        {"one disc", 1, {{300, "E"}, {247, "L"}, {163, "E"}}},
        {"typed in the countdown", 1, {{-2000, "ELq"}, {2300, "E"}, {200, "L"}, {150, "E"}}},
        {"a pause typed in the countdown", 1, {{-900, "Lp"}, {1900, " "}, {1000, "ELE"}}},
        {"a refused move and a put back",
         2,
         {{400, "E"},
          {200, "L"},
          {300, "E"},
          {250, "R"},
          {180, "E"},
          {210, "L"},
          {190, "E"},
          {230, "E"},
          {300, "E"},
          {230, "E"},
          {200, "R"},
          {150, "E"},
          {220, "R"},
          {240, "E"},
          {200, "L"},
          {170, "E"}}},
        {"a pause, and keys while it ends",
         1,
         {{333, "p"}, {2000, " ELE"}, {1200, "E"}, {111, "L"}, {77, "E"}}},
        {"an arrow ends a pause", 1, {{500, "E"}, {100, "p"}, {800, "R"}, {1000, "L"}, {99, "E"}}},
        {"taps on the pegs", 1, {{400, "\x01"}, {350, "\x02"}}},
    };
    for (const game_case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_game();
        std::uint64_t at = clock_start;
        for (const auto& [wait, keys] : c.keys) {
            at = static_cast<std::uint64_t>(static_cast<std::int64_t>(at) + wait);
            for (const char* k = keys; *k != '\0'; ++k) {
                if (*k == 1 || *k == 2) { // a tap on the left peg's column, or the right one's
                    scripted_tap_at(at++, *k == 1 ? 130 : 510);
                } else {
                    scripted_key_at(at++, key_for(*k));
                }
            }
        }
        const played_game game = play(c.level);
        ASSERT_EQ(game.result, 1);
        ASSERT_TRUE(game.recorded);
        EXPECT_EQ(game.replay.time, game.time);
        const std::string text = write_replay(game.replay);
        const replay_verdict verdict = verify_replay(text);
        EXPECT_EQ(verdict.outcome, replay_outcome::proved) << verdict.reason << "\n" << text;
        EXPECT_EQ(verdict.played_time, game.time);
        EXPECT_TRUE(verdict.stack_moved);
        EXPECT_EQ(verdict.moves, (1 << c.level) - 1);
    }
}

// A game given up leaves no replay.
TEST(Replay, AGameGivenUpIsNotKept) {
    fresh_game();
    type_at(clock_start, {{500, "E"}, {300, "X"}});
    const played_game game = play(3);
    EXPECT_EQ(game.result, 2);
    EXPECT_FALSE(game.recorded);
}

// A two-disc game won at a player's pace: the three moves with the cursor walked between them.
played_game a_two_disc_win() {
    fresh_game();
    type_at(clock_start, {{400, "E"},
                          {200, "L"},
                          {300, "E"},
                          {250, "R"},
                          {180, "E"},
                          {210, "R"},
                          {190, "E"},
                          {230, "R"},
                          {300, "E"},
                          {260, "L"},
                          {150, "E"}});
    return play(2);
}

// A replay changed in any way that matters is refused, with a reason that says what differs.
TEST(Replay, ForgeriesAreRefusedWithWhatDiffers) {
    const played_game game = a_two_disc_win();
    ASSERT_EQ(game.result, 1);
    struct forgery {
        const char* what;
        void (*change)(replay_record&);
        const char* reason; // a part of it
    };
    const forgery forgeries[] = {
        {"a claimed time", [](replay_record& r) { r.time = "0:00:01.0"; }, "claims 0:00:01.0"},
        {"the last key a tenth later", [](replay_record& r) { r.tokens.back().at += 10; },
         "the game gives"},
        {"a key a tenth earlier",
         [](replay_record& r) {
             for (std::size_t i = 3; i < r.tokens.size(); ++i) r.tokens[i].at -= 10;
         },
         "the game gives"},
        {"the last key removed", [](replay_record& r) { r.tokens.pop_back(); }, "keys end"},
        {"a key added at the end",
         [](replay_record& r) {
             r.tokens.push_back({replay_event::key, plain_key(keycode::enter), r.tokens.back().at});
         },
         "left over"},
        {"a harder level claimed", [](replay_record& r) { r.level = 3; }, "keys end"},
        {"an easier level claimed", [](replay_record& r) { r.level = 1; }, ""},
        {"the clock started sooner", [](replay_record& r) { r.tokens.front().at -= 30; },
         "clock later"},
        {"a clock start where none was",
         [](replay_record& r) {
             r.tokens.insert(r.tokens.begin() + 3, {replay_event::clock_start, {}, r.tokens[2].at});
         },
         "where the replay starts its clock"},
        {"the moves in another order",
         [](replay_record& r) { std::swap(r.tokens[1].key, r.tokens[2].key); }, ""},
    };
    for (const forgery& f : forgeries) {
        SCOPED_TRACE(f.what);
        replay_record forged = game.replay;
        f.change(forged);
        const replay_verdict verdict = verify_replay(write_replay(forged));
        EXPECT_EQ(verdict.outcome, replay_outcome::refused);
        EXPECT_NE(verdict.reason.find(f.reason), std::string::npos) << verdict.reason;
    }
    EXPECT_EQ(verify_replay(write_replay(game.replay)).outcome, replay_outcome::proved)
        << "the proof leaves nothing behind for the next";
}

// Replays a fuzzer found that once kept the proof going for ever, or for hours of the game's
// time a millisecond at a time: each is refused, and at once.
TEST(Replay, HostileReplaysAreRefusedAtOnce) {
    const std::string header = "tumbo-replay 1\nprogram 1.1.0\nlevel 1\ntime 0:00:03.0\nname x\n";
    struct hostile_case {
        const char* what;
        std::string tokens;
        const char* reason;
    };
    const hostile_case cases[] = {
        {"a clock start where the game waits for keys", "keys 2\n628T176R200S0T\n",
         "where the replay starts its clock"},
        {"a key of code 0, and then only a clock start", "keys 1\n628T1#00046T\n", "does not have"},
        {"a key of code 0, and the next key nine hours on", "keys 2\n628T1#0003240000E\n",
         "keys end"},
        {"the last key long before the game could end", "keys 1\n628T30E\n", "keys end"},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        const replay_verdict verdict = verify_replay(header + c.tokens + "end\n");
        EXPECT_EQ(verdict.outcome, replay_outcome::refused);
        EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << verdict.reason;
    }
}

// Bytes a fuzzer might send: no crash, no hang, and whatever reads is then proved or refused.
TEST(Replay, MutatedReplaysNeverCrashOrHangTheProof) {
    const played_game game = a_two_disc_win();
    ASSERT_EQ(game.result, 1);
    const std::string good = write_replay(game.replay);
    std::mt19937 random(20261225);
    int proved = 0, refused = 0, unreadable = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string text = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                text.erase(at, 1 + random() % 3);
                break;
            case 2:
                text.insert(at, 1, "0123456789ELRSPXT#@-\n "[random() % 22]);
                break;
            default:
                text.resize(at);
                break;
            }
            if (text.empty()) text = "x";
        }
        const replay_verdict verdict = verify_replay(text);
        proved += verdict.outcome == replay_outcome::proved;
        refused += verdict.outcome == replay_outcome::refused;
        unreadable += verdict.outcome == replay_outcome::unreadable;
    }
    EXPECT_EQ(proved + refused + unreadable, 1000);
    EXPECT_GT(refused, 0) << "some mutations must read and be played";
}

} // namespace
