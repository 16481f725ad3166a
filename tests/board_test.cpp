// Board set-up: the starting position, the disc boxes, the saved backgrounds, the peg bases and
// running out of memory.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/board.h"
#include "game/disc.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"
#include "screen/window.h"

namespace {

struct board {
    std::int16_t pegs[peg_total][2];
    std::int16_t sizes[max_discs][2];
    T_kotuc discs[max_discs];
    std::uint8_t counts[peg_total];
    std::uint8_t stacks[peg_total][9];
};

void fresh(board& b) {
    std::memset(&b, 0xAB, sizeof b); // stale values, as on a real stack
    std::memcpy(b.pegs, peg_points, sizeof b.pegs);
    std::memcpy(b.sizes, disc_box_sizes, sizeof b.sizes);
}

class BoardTest : public testing::Test {
  protected:
    void SetUp() override {
        scripted_set_end(scripted_end::throwing);
        fresh_scripted_run();
        test_seam::fail_allocations_after(-1);
        test_seam::reset_graphics();
        fresh(b);
    }
    void TearDown() override { test_seam::fail_allocations_after(-1); }
    board b;
};

TEST_F(BoardTest, StartingPositionForOneFourAndEightDiscs) {
    for (std::int16_t count : {1, 4, 8}) {
        SCOPED_TRACE(count);
        test_seam::reset_graphics();
        fresh(b);
        init(count, b.pegs, b.discs, b.counts, b.stacks, b.sizes);
        EXPECT_EQ(b.counts[0], count);
        EXPECT_EQ(b.counts[1], 0);
        EXPECT_EQ(b.counts[2], 0);
        for (int p = 1; p <= count; ++p) {
            SCOPED_TRACE(p);
            const int k = count - p; // the bottom disc is the largest
            EXPECT_EQ(b.stacks[0][p], k);
            EXPECT_EQ(b.stacks[1][p], 0);
            EXPECT_EQ(b.stacks[2][p], 0);
            const T_kotuc& d = b.discs[k];
            EXPECT_EQ(d.peg, 0);
            EXPECT_EQ(d.number, k);
            EXPECT_EQ(d.lifted, 0);
            EXPECT_EQ(d.marked, k == 0 ? 1 : 0);
            EXPECT_EQ(d.width, 45 + 24 * k);
            EXPECT_EQ(d.height, 35 + 6 * k);
            EXPECT_EQ(d.left, 130 - 22 - 12 * k);
            EXPECT_EQ(d.top, 360 - 15 * (p - 1) - 17 - 3 * k);
            EXPECT_NE(d.background, nullptr);
        }
        destruct(count, b.discs);
    }
}

TEST_F(BoardTest, EightDiscBoxesAtTheirCorners) {
    init(8, b.pegs, b.discs, b.counts, b.stacks, b.sizes);
    const T_kotuc& top = b.discs[0];
    EXPECT_EQ(top.left, 108);
    EXPECT_EQ(top.top, 238);
    EXPECT_EQ(top.left + top.width, 153);
    EXPECT_EQ(top.top + top.height, 273);
    const T_kotuc& bottom = b.discs[7];
    EXPECT_EQ(bottom.left, 24);
    EXPECT_EQ(bottom.top, 322);
    EXPECT_EQ(bottom.left + bottom.width, 237);
    EXPECT_EQ(bottom.top + bottom.height, 399);
    destruct(8, b.discs);
}

// The screen as init leaves it, without the discs: clock box and three plain bases.
std::vector<std::uint8_t> board_without_discs(std::int16_t count) {
    test_seam::reset_graphics();
    okno(480, 10, 570, 30, 0, 1, 250);
    for (const auto& peg : peg_points) hracie_pole(peg[0], peg[1], count, 0);
    return {screen_pixels(), screen_pixels() + screen_width * screen_height};
}

// Taking the discs off top first with their saved backgrounds must leave exactly the empty
// board: each background was saved just before its disc was drawn, bottom disc first.
TEST_F(BoardTest, SavedBackgroundsPeelBackToTheEmptyBoard) {
    for (std::int16_t count : {1, 3, 8}) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> empty = board_without_discs(count);
        test_seam::reset_graphics();
        fresh(b);
        init(count, b.pegs, b.discs, b.counts, b.stacks, b.sizes);
        EXPECT_NE(std::memcmp(screen_pixels(), empty.data(), empty.size()), 0);
        for (int p = count; p >= 1; --p) {
            const T_kotuc& d = b.discs[b.stacks[0][p]];
            putimage(d.left, d.top, d.background, 0);
        }
        EXPECT_EQ(std::memcmp(screen_pixels(), empty.data(), empty.size()), 0);
        destruct(count, b.discs);
    }
}

TEST_F(BoardTest, BaseStylesAndSizes) {
    struct base_case {
        std::int16_t count;
        std::int16_t marked;
        bool patterned;
    };
    const base_case cases[] = {{1, 0, false}, {8, 0, false}, {8, 1, true}, {4, 2, false}};
    for (const base_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " discs, marked " << c.marked);
        test_seam::reset_graphics();
        hracie_pole(320, 430, c.count, c.marked);
        const int rx = 12 * c.count + 20, ry = 3 * c.count + 5;
        const int colour = c.patterned ? 177 : 142;
        // The outline at the ends of both axes, in the drawing colour.
        EXPECT_EQ(getpixel(320 - rx, 450), colour);
        EXPECT_EQ(getpixel(320 + rx, 450), colour);
        EXPECT_EQ(getpixel(320, 450 - ry), colour);
        EXPECT_EQ(getpixel(320 - rx - 1, 450), 0);
        EXPECT_EQ(getpixel(320, 450 - ry - 1), 0);
        // Inside: solid, or the interleave pattern with clear pixels in colour 0.
        int filled = 0, clear = 0;
        for (int x = 320 - rx / 2; x < 320 + rx / 2; ++x) {
            const int p = getpixel(x, 450);
            filled += p == colour;
            clear += p == 0;
        }
        EXPECT_GT(filled, 0);
        EXPECT_EQ(clear > 0, c.patterned);
        EXPECT_EQ(filled + clear, 2 * (rx / 2));
    }
}

TEST_F(BoardTest, MiddleBaseOfEightReachesTheLastRow) {
    hracie_pole(320, 430, 8, 0);
    EXPECT_EQ(getpixel(320, 479), 142);
    EXPECT_EQ(getpixel(320, 421), 142);
    EXPECT_EQ(getpixel(320, 420), 0);
}

// Running out of memory for any disc's buffer ends the program with status 252 after the
// message, whichever disc it is.
TEST_F(BoardTest, OutOfMemoryEndsWith252) {
    for (int successes : {0, 3, 7}) {
        SCOPED_TRACE(successes);
        fresh_scripted_run();
        test_seam::reset_graphics();
        fresh(b);
        test_seam::fail_allocations_after(successes);
        int status = -1;
        try {
            init(8, b.pegs, b.discs, b.counts, b.stacks, b.sizes);
        } catch (const scripted_exit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 252);
        EXPECT_EQ(scripted_output(), "Dosla pamat!!!!\n");
        EXPECT_FALSE(scripted_display_open());
        test_seam::fail_allocations_after(-1);
        // The buffers taken before the failure go with the program; release them here.
        for (int p = 1; p <= successes; ++p) dos::farfree(b.discs[b.stacks[0][p]].background);
    }
}

TEST_F(BoardTest, DestructReleasesTheCountedDiscsOnly) {
    init(3, b.pegs, b.discs, b.counts, b.stacks, b.sizes);
    std::array<void*, 3> backgrounds{};
    for (int i = 0; i < 3; ++i) backgrounds[i] = b.discs[i].background;
    destruct(0, b.discs);
    // Nothing was released: every background can still be written (a sanitizer build would
    // stop here on a freed block), and releasing all three once is not a double release.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(backgrounds[i], nullptr);
        static_cast<unsigned char*>(backgrounds[i])[0] = 0;
    }
    destruct(3, b.discs);
}

} // namespace
