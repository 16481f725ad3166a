// The server's pieces that decide on their own: which address a request comes from, the rate
// limit over time, the checks of a proved replay's name, time and text, and the frames a
// verifier process answers in.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "server/client_address.h"
#include "server/entry_rules.h"
#include "server/rate_limit.h"
#include "server/verifier_frames.h"

namespace {

TEST(client_address, believes_forwarded_addresses_only_from_trusted_proxies) {
    const std::vector<std::string> trusted = {"10.0.0.1", "::1"};
    struct case_ {
        const char* peer;
        const char* forwarded;
        const char* client;
    };
    const case_ cases[] = {
        {"192.0.2.7", "", "192.0.2.7"},
        {"192.0.2.7", "198.51.100.1", "192.0.2.7"}, // the peer is no proxy
        {"10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"10.0.0.1", "203.0.113.5, 198.51.100.1", "198.51.100.1"}, // only the last hop is known
        {"10.0.0.1", "198.51.100.1, 10.0.0.1", "198.51.100.1"},    // proxies in a row
        {"10.0.0.1", "", "10.0.0.1"},
        {"10.0.0.1", "not an address", "10.0.0.1"},
        {"::ffff:10.0.0.1", " 198.51.100.1 ", "198.51.100.1"}, // IPv4 mapped into IPv6
        {"::1", "[2001:db8:1:2:3:4:5:6]", "2001:db8:1:2::"},   // an IPv6 client's /64
        {"2001:db8:1:2:aaaa::1", "", "2001:db8:1:2::"},
    };
    for (const case_& c : cases)
        EXPECT_EQ(client_address(c.peer, c.forwarded, trusted), c.client)
            << c.peer << " / " << c.forwarded;
}

TEST(rate_limit, allows_a_minutes_share_refills_and_forgets_quiet_addresses) {
    rate_limiter limiter;
    limiter.per_minute = 10;
    std::int64_t now = 1'000'000;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rate_take(limiter, "a", now), 0) << i;
    EXPECT_EQ(rate_take(limiter, "a", now), 6); // one comes back every six seconds
    EXPECT_EQ(rate_take(limiter, "b", now), 0);
    EXPECT_EQ(rate_take(limiter, "a", now + 6'000), 0);
    EXPECT_GT(rate_take(limiter, "a", now + 6'000), 0);
    // "b", which sent one, is full again and forgotten; "a" is still refilling.
    EXPECT_EQ(rate_remembered(limiter, now + 6'000), 1u);
    // A minute after its last submission an address is no longer kept.
    EXPECT_EQ(rate_remembered(limiter, now + 6'000 + 60'000), 0u);

    // A flood of new addresses finds the limiter full; those it knows go on as before.
    rate_limiter small;
    small.per_minute = 10;
    small.max_addresses = 2;
    EXPECT_EQ(rate_take(small, "a", now), 0);
    EXPECT_EQ(rate_take(small, "b", now), 0);
    EXPECT_GT(rate_take(small, "c", now), 0);
    EXPECT_EQ(rate_take(small, "a", now), 0);
    EXPECT_EQ(rate_remembered(small, now), 2u);

    rate_limiter off;
    off.per_minute = 0;
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(rate_take(off, "a", now), 0);
    EXPECT_EQ(rate_remembered(off, now), 0u);
}

TEST(entry_rules, names_times_and_text_are_checked_as_the_game_writes_them) {
    EXPECT_TRUE(name_is_acceptable(""));
    EXPECT_TRUE(name_is_acceptable("Fifteen letters"));
    EXPECT_TRUE(name_is_acceptable(" ~\x7f"));
    EXPECT_FALSE(name_is_acceptable("Sixteen letters!"));
    EXPECT_FALSE(name_is_acceptable("tab\there"));
    EXPECT_FALSE(name_is_acceptable("\xc3\xa1"));

    EXPECT_EQ(time_in_tenths("0:00:00.0"), 0);
    EXPECT_EQ(time_in_tenths("1:02:03.4"), 37234);
    EXPECT_EQ(time_in_tenths("9:59:59.9"), 359999);
    for (const char* bad : {"", "0:00:60.0", "0:60:00.0", "00:00:00.0", "0:00:00", "0:0a:00.0"})
        EXPECT_FALSE(time_in_tenths(bad)) << bad;

    EXPECT_TRUE(is_utf8("plain\n"));
    EXPECT_TRUE(is_utf8("\xc3\xa1\xe2\x82\xac\xf0\x9f\x98\x80"));
    for (const char* bad :
         {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"})
        EXPECT_FALSE(is_utf8(bad)) << bad;

    EXPECT_EQ(replay_id("end\n").size(), 32u);
    EXPECT_TRUE(looks_like_replay_id(replay_id("end\n")));
    EXPECT_EQ(replay_id(stored_replay_bytes("end")), replay_id(stored_replay_bytes("end\n")));
    EXPECT_FALSE(looks_like_replay_id("0123456789ABCDEF0123456789abcdef"));
}

auto fields(const replay_verdict& v) {
    return std::tie(v.outcome, v.reason, v.level, v.claimed_time, v.name, v.program, v.played_time,
                    v.moves, v.stack_moved, v.keys, v.busiest_second);
}

frame_length length_of(const std::string& frame) {
    frame_length length = 0;
    std::memcpy(&length, frame.data(), sizeof length);
    return length;
}

TEST(verifier_frames, carry_every_field_of_a_verdict_and_refuse_what_is_not_one) {
    const replay_verdict verdicts[] = {
        {replay_outcome::proved, "", 8, "0:01:02.3", "Anna", "1.1.0", "0:01:02.3", 255, true, 1019,
         6},
        {replay_outcome::refused, "the game gives 0:00:04.1, the replay claims 0:00:04.0", 2,
         "0:00:04.0", std::string("a\0\xff\x7f\n", 5), "", "0:00:04.1", -1, false, 2147483647,
         -2147483647 - 1},
        {replay_outcome::unreadable, "line 3: not a level", 0, "", "", "9.9", "", 0, false, 0, 0},
        {},
    };
    for (const replay_verdict& verdict : verdicts) {
        SCOPED_TRACE(verdict.reason);
        const std::string frame = verdict_frame(verdict);
        ASSERT_EQ(length_of(frame), frame.size() - sizeof(frame_length));
        const std::string body = frame.substr(sizeof(frame_length));
        replay_verdict read;
        ASSERT_TRUE(read_verdict_body(body, read));
        EXPECT_EQ(fields(read), fields(verdict));

        // A body cut anywhere, or with a byte more, is no verdict.
        for (std::size_t cut = 0; cut < body.size(); ++cut)
            EXPECT_FALSE(read_verdict_body(body.substr(0, cut), read)) << cut;
        EXPECT_FALSE(read_verdict_body(body + '\0', read));
    }
    const std::string body = verdict_frame(verdicts[0]).substr(sizeof(frame_length));
    replay_verdict read;
    struct damage {
        const char* what;
        std::size_t at;
        char byte;
    };
    const damage damages[] = {
        {"no such outcome", 0, 3},
        {"a flag neither 0 nor 1", 1, 2},
        {"a string's length past the end", 18, '\x7f'},
    };
    for (const damage& d : damages) {
        std::string damaged = body;
        damaged[d.at] = d.byte;
        EXPECT_FALSE(read_verdict_body(damaged, read)) << d.what;
    }

    const std::string replay = std::string("tumbo-replay 1\n\0\xff", 17);
    const std::string frame = replay_frame(replay);
    EXPECT_EQ(length_of(frame), replay.size());
    EXPECT_EQ(frame.substr(sizeof(frame_length)), replay);
}

} // namespace
