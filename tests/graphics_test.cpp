// The graphics library against small pixel pictures: lines, rectangles, bars, ellipses,
// clipping, images, the DAC ports and both fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/script/png_writer.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"

namespace {

// Draws through the graphics calls, then reads the 640x480 framebuffer or the DAC back and
// compares it with pictures, extents or bytes. The fixture gives a test a fresh run, a reset
// library and two distinct nonzero colours, so index 0 means background. Pixels are read back as
// rows of characters for small exact shapes, as a count, or as the box around the ink for text and
// large shapes. The text helper resets the library again, so what was drawn before it is gone,
// while the font it chose stays selected. The font generator's test needs none of this: it runs
// the built tool through the shell.
constexpr int line_colour = 7;
constexpr int fill_colour = 9;

// Screen, colours, font and DAC state are shared by the whole library, so the fixture has to renew
// them before a test's body runs.
class Graphics : public ::testing::Test {
  protected:
    // The colours are set after the reset. Tests that reset the library midway set the colour or
    // fill style they need again, since this runs only once per test.
    void SetUp() override {
        fresh_scripted_run();
        test_seam::reset_graphics();
        setcolor(line_colour);
        setfillstyle(1, fill_colour);
    }
};

// The screen area (x, y, w, h) as rows of characters: '.' index 0, '#' the line colour,
// '+' the fill colour, '?' anything else.
std::vector<std::string> picture(int x, int y, int w, int h) {
    // Reads through getpixel, which gives 0 outside the screen, so an area that hangs over an edge
    // shows '.' there.
    std::vector<std::string> rows;
    for (int j = 0; j < h; ++j) {
        std::string row;
        for (int i = 0; i < w; ++i) {
            const int p = getpixel(x + i, y + j);
            row += p == 0 ? '.' : p == line_colour ? '#' : p == fill_colour ? '+' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Goes straight through the framebuffer, one byte per pixel, and counts any index but 0 whatever
// its colour.
int count_nonzero() {
    int n = 0;
    for (int i = 0; i < screen_width * screen_height; ++i) n += screen_pixels()[i] != 0;
    return n;
}

// Edges are inclusive: a single pixel at (4, 2) gives left = right = 4 and top = bottom = 2. The
// box starts inside out, so the first pixel met sets all four edges and a box that met none still
// has left > right.
struct ink_box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool empty() const { return left > right; }
};

// Takes in any nonzero pixel on the whole screen, so the box describes one shape only if nothing
// else was drawn since the last reset.
ink_box ink() {
    ink_box box;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (getpixel(x, y) != 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The reset comes first so that the box holds this text alone. The font and size stay selected
// afterwards, and callers count on that when they ask textwidth or textheight about the same text.
ink_box text_ink(int font, int size, int x, int y, const char* text) {
    test_seam::reset_graphics();
    setcolor(line_colour);
    settextstyle(font, 0, size);
    outtextxy(x, y, text);
    return ink();
}

using rows = std::vector<std::string>;

TEST_F(Graphics, LinesIncludeBothEndPointsAndMatchTheirReverse) {
    struct line_case {
        int x1, y1, x2, y2;
        rows expected; // the area (0, 0)-(6, 3)
    };
    const std::vector<line_case> cases = {
        {1, 1, 5, 1, {".......", ".#####.", ".......", "......."}},
        {2, 0, 2, 3, {"..#....", "..#....", "..#....", "..#...."}},
        {0, 0, 3, 3, {"#......", ".#.....", "..#....", "...#..."}},
        {0, 0, 6, 2, {"##.....", "..###..", ".....##", "......."}},
        {0, 3, 2, 0, {"..#....", ".#.....", ".#.....", "#......"}},
        {4, 2, 4, 2, {".......", ".......", "....#..", "......."}},
    };
    // Take (0, 0)-(6, 2): y rises by a third per column, so columns 0 and 1 round to row 0,
    // columns 2 to 4 to row 1, and columns 5 and 6 to row 2.
    for (const line_case& c : cases) {
        test_seam::reset_graphics();
        setcolor(line_colour);
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(picture(0, 0, 7, 4), c.expected)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // The screen is cleared between the two directions; otherwise the first line's pixels
        // would hide any that the reversed line leaves out.
        test_seam::reset_graphics();
        setcolor(line_colour);
        line(c.x2, c.y2, c.x1, c.y1);
        EXPECT_EQ(picture(0, 0, 7, 4), c.expected) << "reversed";
    }
}

TEST_F(Graphics, LinetoDrawsFromTheCurrentPositionAndMovesIt) {
    moveto(1, 1);
    lineto(4, 1);
    // Starts at (4, 1), where the first lineto ended. Had the position stayed at (1, 1), this
    // would be a slanted line and not the column at x = 4.
    lineto(4, 3);
    EXPECT_EQ(picture(0, 0, 6, 4), (rows{"......", ".####.", "....#.", "....#."}));
}

TEST_F(Graphics, RectangleOutlinesInclusiveCornersAndLeavesTheInside) {
    // The fill laid down first makes the inside visible: a rectangle that cleared or filled its
    // interior would change the '+' pixels there.
    bar(0, 0, 7, 5);
    rectangle(1, 1, 6, 4);
    EXPECT_EQ(picture(0, 0, 8, 6),
              (rows{"++++++++", "+######+", "+#++++#+", "+#++++#+", "+######+", "++++++++"}));
}

TEST_F(Graphics, BarFillsInclusiveWithoutOutlineWhicheverCornersComeFirst) {
    // The lower right corner is given first. The bar still covers columns 2 to 5 and rows 1 to 3,
    // and no '#' shows although the line colour is set.
    bar(5, 3, 2, 1);
    EXPECT_EQ(picture(0, 0, 7, 5), (rows{".......", "..++++.", "..++++.", "..++++.", "......."}));
}

TEST_F(Graphics, InterleavePatternSetsHalfThePixelsAndClearsTheRestToZero) {
    // A solid layer of index 3 goes down first, so a pixel the pattern merely skipped would stay 3
    // and fail the check below; reading 0 proves it was written.
    setfillstyle(1, 3);
    bar(0, 0, 15, 15);
    setfillstyle(9, fill_colour);
    bar(0, 0, 15, 15);
    int set = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int p = getpixel(x, y);
            ASSERT_TRUE(p == 0 || p == fill_colour) << x << "," << y;
            set += p == fill_colour;
            // The pattern repeats every 8 pixels, anchored to the screen.
            EXPECT_EQ(p, getpixel(x % 8, y % 8));
        }
    // Half of the 16 x 16 = 256 pixels.
    EXPECT_EQ(set, 128);
    // Neighbouring bars continue the same weave.
    test_seam::reset_graphics();
    setfillstyle(9, fill_colour);
    bar(0, 0, 7, 7);
    bar(8, 0, 15, 7);
    // The picture of two bars that meet between columns 7 and 8, kept for comparison with a single
    // bar over the same 16 columns.
    const rows joined = picture(0, 0, 16, 8);
    test_seam::reset_graphics();
    setfillstyle(9, fill_colour);
    bar(0, 0, 15, 7);
    EXPECT_EQ(picture(0, 0, 16, 8), joined);
}

TEST_F(Graphics, FillellipseOutlinesInTheColourAndFillsInside) {
    // Centre (5, 3) with radii 4 and 2 reaches from column 1 to 9 and from row 1 to 5, both ends
    // included, so the full width is 2 * 4 + 1 = 9.
    fillellipse(5, 3, 4, 2);
    EXPECT_EQ(picture(0, 0, 11, 7),
              (rows{"...........", "...#####...", ".##+++++##.", ".#+++++++#.", ".##+++++##.",
                    "...#####...", "..........."}));
}

TEST_F(Graphics, FillellipseSpansExactlyItsRadiiAndIsSymmetric) {
    struct radii {
        int rx, ry;
    };
    // Zero radii shrink the ellipse to a point or a straight line. Negative radii count by their
    // size: -6 and -3 span columns 294 to 306 and rows 197 to 203.
    for (const radii r : {radii{0, 0}, radii{0, 5}, radii{7, 0}, radii{1, 1}, radii{84, 26},
                          radii{20, 80}, radii{-6, -3}}) {
        test_seam::reset_graphics();
        setcolor(line_colour);
        setfillstyle(9, fill_colour);
        fillellipse(300, 200, r.rx, r.ry);
        const ink_box box = ink();
        const int rx = std::abs(r.rx), ry = std::abs(r.ry);
        EXPECT_EQ(box.left, 300 - rx);
        EXPECT_EQ(box.right, 300 + rx);
        EXPECT_EQ(box.top, 200 - ry);
        EXPECT_EQ(box.bottom, 200 + ry);
        for (int dy = -ry; dy <= ry; ++dy)
            for (int dx = 0; dx <= rx; ++dx) {
                // Compares colours and not just the outline, so the interleave fill has to mirror
                // about (300, 200) as well. Walking dx from 0 is enough because each step looks at
                // both sides.
                ASSERT_EQ(getpixel(300 + dx, 200 + dy), getpixel(300 - dx, 200 + dy));
                ASSERT_EQ(getpixel(300 + dx, 200 + dy), getpixel(300 + dx, 200 - dy));
            }
        // Every row and column of the ellipse starts with the outline colour.
        for (int dy = -ry; dy <= ry; ++dy) {
            // Walks in from the left edge of the bounding box to the row's first drawn pixel,
            // which relies on the row having one. Cleared pixels of the pattern are 0 too, so a
            // gap in the outline would end the walk on the fill colour and fail.
            int x = 300 - rx;
            while (getpixel(x, 200 + dy) == 0) ++x;
            EXPECT_EQ(getpixel(x, 200 + dy), line_colour);
        }
    }
}

TEST_F(Graphics, EverythingClipsToTheScreen) {
    // With a 32-bit int, big - small does not fit in an int, so these ends test the arithmetic of
    // clipping as well as its limits.
    const int big = INT_MAX, small = INT_MIN;
    const std::vector<std::function<void()>> calls = {
        [&] { line(small, small, big, big); },
        [&] { line(big, small, small, big); },
        [&] { line(-5, 100, 700, 100); },
        [&] { rectangle(small, small, big, big); },
        [&] { bar(small, small, big, big); },
        [&] { bar(big, big, small, small); },
        [&] { fillellipse(320, 240, big, big); },
        [&] { fillellipse(small, big, 1000, 1000); },
        [&] { fillellipse(639, 479, small, small); },
        [&] { putpixel(small, 0, 1); },
        [&] { putpixel(640, 0, 1); },
        [&] { putpixel(0, 480, 1); },
        [&] { settextstyle(4, 0, 4), outtextxy(big - 3, big - 3, "Start"); },
        [&] { settextstyle(4, 0, 4), outtextxy(small, small, "Start"); },
        [&] { settextstyle(4, 0, 3), outtextxy(600, 470, "Koniec hry"); },
        [&] { settextstyle(0, 0, 1), outtextxy(636, -4, "0:00:00.0"); },
        [&] { settextstyle(4, 0, big), outtextxy(0, 0, "Wide"), textwidth("Wide"); },
        [&] { settextstyle(0, 0, big), outtextxy(small, 0, "Wide"), textwidth("Wide"); },
        [&] {
            // The current position may itself lie far outside the screen, and lineto then has to
            // clip both of its ends.
            moveto(small, big);
            lineto(big, small);
        },
    };
    for (const auto& call : calls) call(); // no write outside the framebuffer (sanitizer run)

    // The parts on the screen are still drawn exactly.
    test_seam::reset_graphics();
    setcolor(line_colour);
    line(-1000000, 100, 1000000, 100);
    // A level line gives one pixel per visible column: 640 of the two million it spans.
    EXPECT_EQ(count_nonzero(), screen_width);
    EXPECT_EQ(getpixel(0, 100), line_colour);
    EXPECT_EQ(getpixel(639, 100), line_colour);
    test_seam::reset_graphics();
    setfillstyle(1, fill_colour);
    bar(small, small, big, big);
    EXPECT_EQ(count_nonzero(), screen_width * screen_height);
    test_seam::reset_graphics();
    setcolor(line_colour);
    // Both ends have x equal to y, so the line runs through (0, 0) and leaves at the bottom at
    // (479, 479). That is one pixel in each of the 480 rows, which the count below confirms.
    line(small, small, big, big); // the diagonal through the origin
    EXPECT_EQ(getpixel(0, 0), line_colour);
    EXPECT_EQ(getpixel(479, 479), line_colour);
    EXPECT_EQ(count_nonzero(), screen_height);
    // Reading outside the screen gives 0, the same as background; the picture helper depends on
    // this.
    EXPECT_EQ(getpixel(-1, 0), 0);
    EXPECT_EQ(getpixel(640, 0), 0);
}

TEST_F(Graphics, ImagesRoundTripWithExactlyTheSizeImagesizeGives) {
    // The index changes by 7 per column and 13 per row, modulo 256, so an image put back one pixel
    // off in either direction would not match.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) putpixel(x, y, (x * 7 + y * 13) & 0xFF);
    struct rect {
        int left, top, right, bottom;
    };
    // In turn: a plain area, a single pixel, one that hangs over the lower right corner, one over
    // the upper left, and one with its corners swapped.
    for (const rect r : {rect{10, 20, 40, 30}, rect{0, 0, 0, 0}, rect{620, 470, 660, 500},
                         rect{-20, -10, 5, 5}, rect{40, 30, 10, 20}}) {
        const unsigned size = imagesize(r.left, r.top, r.right, r.bottom);
        // Sixteen marked bytes follow the size imagesize gave. If getimage wrote more than that
        // size, the loop below would find a mark changed.
        std::vector<std::uint8_t> buffer(size + 16, 0xEE);
        getimage(r.left, r.top, r.right, r.bottom, buffer.data());
        for (unsigned i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "overrun";
        const rows before = picture(std::min(r.left, r.right), std::min(r.top, r.bottom), 40, 40);

        // Put back over a cleared screen: the same pixels return, only there.
        const std::vector<std::uint8_t> saved(screen_pixels(), screen_pixels() + 640 * 480);
        cleardevice();
        // putimage takes the upper left corner, so the smaller coordinates are needed when the
        // rectangle was given backwards: (40, 30)-(10, 20) goes back at (10, 20).
        putimage(std::min(r.left, r.right), std::min(r.top, r.bottom), buffer.data(), 0);
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                const bool inside =
                    x >= std::min(r.left, r.right) && x <= std::max(r.left, r.right) &&
                    y >= std::min(r.top, r.bottom) && y <= std::max(r.top, r.bottom);
                ASSERT_EQ(getpixel(x, y), inside ? saved[y * 640 + x] : 0) << x << "," << y;
            }
        // Puts the full test pattern back, since the screen was cleared and the next rectangle
        // reads from it. Index 641 is column 641 % 640 = 1, row 641 / 640 = 1.
        for (int i = 0; i < 640 * 480; ++i) putpixel(i % 640, i / 640, saved[i]);
    }
    // Too large for an image: no size, and nothing is written.
    EXPECT_EQ(imagesize(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0u);
    // The buffer is a single byte, so a write at its start shows as a changed value.
    std::uint8_t guard = 0xEE;
    getimage(INT_MIN, INT_MIN, INT_MAX, INT_MAX, &guard);
    EXPECT_EQ(guard, 0xEE);
}

TEST_F(Graphics, PutimageClipsWhereverItLands) {
    setfillstyle(1, fill_colour);
    bar(0, 0, 9, 9);
    std::vector<std::uint8_t> buffer(imagesize(0, 0, 9, 9));
    getimage(0, 0, 9, 9, buffer.data());
    cleardevice();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {-5, -5}, {635, 475}, {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}})
        putimage(x, y, buffer.data(), 0);
    // At (-5, -5) the image's columns and rows 5 to 9 land on 0 to 4, and at (635, 475) its first
    // five of each fit before the edge: 25 pixels each time. The other three places are wholly off
    // the screen and add nothing.
    EXPECT_EQ(count_nonzero(), 25 + 25);
    EXPECT_EQ(getpixel(4, 4), fill_colour);
    EXPECT_EQ(getpixel(635, 475), fill_colour);
}

TEST_F(Graphics, WholeDacWriteMatchesTheSameBytesThroughThePorts) {
    std::vector<std::uint8_t> components(768);
    // The cast wraps the values at 256, and many exceed the six bits a component keeps, so the
    // whole write must cut them down just as the ports do: i = 10 gives 70, stored as 6.
    for (std::size_t i = 0; i < components.size(); ++i)
        components[i] = static_cast<std::uint8_t>(i * 7);
    outportb(0x3C8, 0);
    for (std::uint8_t v : components) outportb(0x3C9, v);
    const std::vector<std::uint8_t> through_ports(dac_entries(), dac_entries() + 768);
    // Zeroes the DAC first, so that a match after write_dac cannot come from what the ports left
    // behind.
    outportb(0x3C8, 0);
    for (int i = 0; i < 768; ++i) outportb(0x3C9, 0);
    write_dac(components.data());
    EXPECT_EQ(std::vector<std::uint8_t>(dac_entries(), dac_entries() + 768), through_ports);
    // The ports carry on from entry 0, as after the last of 768 single writes.
    outportb(0x3C9, 9);
    // Only the red of entry 0 takes the 9; its green still holds the earlier value.
    EXPECT_EQ(dac_entries()[0], 9);
    EXPECT_EQ(dac_entries()[1], through_ports[1]);
}

TEST_F(Graphics, DacPortsTakeAnIndexThenRedGreenBlueAndMoveOn) {
    // Starting at 254, the nine values below fill entries 254, 255 and 0. The last two show the
    // masking: 0xFF keeps 63 and 0x40 keeps 0.
    outportb(0x3C8, 254);
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7, 0xFF, 0x40}) outportb(0x3C9, v);
    const std::uint8_t* dac = dac_entries();
    EXPECT_EQ((std::vector<int>{dac[254 * 3], dac[254 * 3 + 1], dac[254 * 3 + 2]}),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ((std::vector<int>{dac[255 * 3], dac[255 * 3 + 1], dac[255 * 3 + 2]}),
              (std::vector<int>{4, 5, 6}));
    // The index wraps from 255 to 0; components keep their low six bits.
    EXPECT_EQ((std::vector<int>{dac[0], dac[1], dac[2]}), (std::vector<int>{7, 63, 0}));
    // A new index starts a new entry at its red component.
    outportb(0x3C8, 10);
    // Entry 10 gets its red only. The 30 must then go to the red of entry 11 and not on to the
    // green of entry 10.
    outportb(0x3C9, 20);
    outportb(0x3C8, 11);
    outportb(0x3C9, 30);
    EXPECT_EQ(dac[10 * 3], 20);
    EXPECT_EQ(dac[11 * 3], 30);
    EXPECT_EQ(dac[11 * 3 + 1], 0);
    // Other ports change nothing.
    const std::vector<std::uint8_t> before(dac, dac + 768);
    // 0x3C7 and 0x3CA are the neighbours on either side of the two ports in use.
    outportb(0x3C7, 5);
    outportb(0x3C9 + 1, 5);
    EXPECT_EQ(std::vector<std::uint8_t>(dac, dac + 768), before);
    // The scale reaches both ends of a byte. Multiplying by 4 would stop at 252 for 63 and give
    // 128 for 32, where 130 is expected.
    EXPECT_EQ(dac_to_rgb(63), 255);
    EXPECT_EQ(dac_to_rgb(0), 0);
    EXPECT_EQ(dac_to_rgb(32), 130);
}

TEST_F(Graphics, EveryChangeOfPixelsOrDacBumpsTheGeneration) {
    std::vector<std::uint8_t> image(imagesize(0, 0, 3, 3));
    getimage(0, 0, 3, 3, image.data());
    // The list runs in order and on one library state. The DAC index has to come before the three
    // components, which then fill entry 3.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"cleardevice", [] { cleardevice(); }},
        {"putpixel", [] { putpixel(1, 1, 3); }},
        {"line", [] { line(0, 0, 5, 5); }},
        {"lineto", [] { lineto(9, 9); }},
        {"rectangle", [] { rectangle(1, 1, 4, 4); }},
        {"bar", [] { bar(1, 1, 4, 4); }},
        {"fillellipse", [] { fillellipse(20, 20, 5, 3); }},
        {"outtextxy", [] { outtextxy(10, 10, "A"); }},
        {"putimage", [&] { putimage(5, 5, image.data(), 0); }},
        {"DAC index", [] { outportb(0x3C8, 3); }},
        {"DAC red", [] { outportb(0x3C9, 1); }},
        {"DAC green", [] { outportb(0x3C9, 2); }},
        {"DAC blue", [] { outportb(0x3C9, 3); }},
    };
    for (const auto& [name, change] : changes) {
        // The counter is read through its pointer just before the change, so earlier entries do
        // not matter. A single red write must already count, without waiting for green and blue.
        const std::uint32_t before = *screen_generation();
        change();
        // Setting the DAC index alone changes nothing the player sees.
        if (std::string(name) == "DAC index")
            EXPECT_EQ(*screen_generation(), before) << name;
        else
            EXPECT_NE(*screen_generation(), before) << name;
    }
}

TEST_F(Graphics, ResetAndStartUpGiveAFreshLibrary) {
    putpixel(3, 3, 5);
    outportb(0x3C8, 0);
    outportb(0x3C9, 9); // leaves the DAC mid-entry
    settextstyle(4, 0, 4);
    test_seam::reset_graphics();
    EXPECT_EQ(count_nonzero(), 0);
    // Written without setting an index first, so that it lands wherever the reset left the DAC.
    // Had the half-written entry survived, this would be its green.
    outportb(0x3C9, 1);
    EXPECT_EQ(dac_entries()[0], 1); // the reset started a fresh entry 0 at red
    EXPECT_EQ(textwidth("AB"), 16); // the bitmap font again

    // From here on the start-up path is tested: initgraph opens the scripted display without an
    // error and closegraph closes it again.
    int driver = installuserdriver("SVGA256", nullptr);
    int mode = 2;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), 0);
    EXPECT_TRUE(scripted_display_open());
    closegraph();
    EXPECT_FALSE(scripted_display_open());
}

TEST_F(Graphics, TextWidthMatchesTheDrawnExtent) {
    struct text_case {
        int font, size;
        const char* text;
    };
    for (const text_case c :
         {text_case{0, 1, "0:00:00.0"}, text_case{4, 2, "9:59:59.9"},
          text_case{4, 2, "N O B O D Y"}, text_case{4, 3, "* PAUZA *"},
          text_case{4, 3, "mena obtiaznosti"}, text_case{4, 4, "S"}, text_case{4, 4, "W"},
          text_case{1, 3, "diamond needles. When"}, text_case{1, 3, "pq"}, text_case{1, 2, "Ag"}}) {
        const ink_box box = text_ink(c.font, c.size, 100, 100, c.text);
        // Measures with the font and size that text_ink has just left selected, so it must follow
        // that call and come before the next reset.
        const int width = textwidth(c.text);
        ASSERT_FALSE(box.empty()) << c.text;
        EXPECT_GE(box.left, 100) << c.text;
        // The width is an advance, not a last column: text at 100 with width 72 may ink columns
        // 100 to 171.
        EXPECT_LT(box.right, 100 + width) << c.text;
        // The ink fills the width but for the side bearings of the end glyphs.
        EXPECT_GT(box.right - box.left + 1, width * 3 / 4) << c.text;
        EXPECT_GE(box.top, 100) << c.text;
        EXPECT_LT(box.bottom, 100 + textheight(c.text)) << c.text;
        // Text drawn in two pieces lands where one text would.
        if (std::strlen(c.text) > 1) {
            test_seam::reset_graphics();
            setcolor(line_colour);
            settextstyle(c.font, 0, c.size);
            const std::string head(c.text, 1);
            outtextxy(100, 100, head.c_str());
            // The rest starts where the first character's width ends, which is how a caller joins
            // pieces of text. One pixel of difference is allowed.
            outtextxy(100 + textwidth(head.c_str()), 100, c.text + 1);
            const ink_box split = ink();
            EXPECT_NEAR(split.right, box.right, 1) << c.text;
        }
    }
    // The roman face stands on the gothic one's baseline, a tenth narrower.
    settextstyle(4, 0, 3);
    const int gothic_width = textwidth("mena obtiaznosti");
    settextstyle(1, 0, 3);
    EXPECT_LT(textwidth("mena obtiaznosti"), gothic_width * 11 / 10);
    // "E" has no descender, so the bottom of its ink is the baseline in both faces.
    EXPECT_EQ(text_ink(1, 3, 100, 100, "E").bottom, text_ink(4, 3, 100, 100, "E").bottom);
    settextstyle(0, 0, 1);
    // Nine characters of 8 pixels each.
    EXPECT_EQ(textwidth("0:00:00.0"), 72);
    EXPECT_EQ(textheight("0"), 8);
}

TEST_F(Graphics, BitmapFontDrawsTheConsoleGlyphs) {
    settextstyle(0, 0, 1);
    outtextxy(0, 0, "I");
    // The bitmap font's "I": a narrow centred bar between serifs, in the top seven rows.
    const rows glyph = picture(0, 0, 8, 8);
    EXPECT_EQ(glyph.back(), "........");
    int set = 0;
    for (const std::string& row : glyph) set += std::count(row.begin(), row.end(), '#');
    EXPECT_GT(set, 10);
    // Two rows in the middle of the letter are alike because both cross only its upright stem.
    EXPECT_EQ(glyph[3], glyph[4]);
}

// The baseline of a text is the bottom of its letters without descenders.
int baseline_of(int size, int x, int y, const char* text) {
    return text_ink(4, size, x, y, text).bottom;
}

TEST_F(Graphics, MenuInitialsAtSizeFourShareTheBaselineOfTheWordsAtSizeThree) {
    struct menu_item {
        const char* initial;
        int x, y;
        const char* rest_without_descenders;
        int rest_x, rest_y;
    };
    // The word is placed 8 rows below its initial in each item, such as 138 against 130, which
    // makes up for the taller size 4 letters and brings both to one baseline.
    for (const menu_item m : {menu_item{"S", 262, 130, "tart", 283, 138},
                              menu_item{"T", 223, 166, "abulka vokonov", 244, 174},
                              menu_item{"Z", 220, 202, "mena obtiaznosti", 238, 210},
                              menu_item{"K", 251, 238, "oniec", 273, 246},
                              menu_item{"4", 420, 290, "Obtiaznost :", 285, 298}}) {
        EXPECT_NEAR(baseline_of(4, m.x, m.y, m.initial),
                    baseline_of(3, m.rest_x, m.rest_y, m.rest_without_descenders), 1)
            << m.initial;
        // An initial ends before the rest of its word begins.
        const ink_box initial = text_ink(4, 4, m.x, m.y, m.initial);
        const ink_box rest = text_ink(4, 3, m.rest_x, m.rest_y, m.rest_without_descenders);
        // The last item is a digit that stands to the right of its label, 420 against 285, so this
        // order does not apply to it; its gap is checked after the loop.
        if (m.x < m.rest_x) {
            EXPECT_LT(initial.right, rest.left) << m.initial;
        }
        // Everything stays inside the menu's face, (170, 120)-(450, 345).
        EXPECT_LE(rest.right, 447) << m.rest_without_descenders;
        // Both limits keep 3 pixels clear of the face's edges: 170 + 3 on the left and 450 - 3 on
        // the right.
        EXPECT_GE(initial.left, 173);
    }
    // "Obtiaznost :" leaves room for the digit at column 420.
    EXPECT_LT(text_ink(4, 3, 285, 298, "Obtiaznost :").right, 420);
}

TEST_F(Graphics, MenuDigitAndPromptStayInsideTheBarThatErasesThem) {
    // The bar (420, 298)-(440, 330) erases what is drawn at (420, 290) in size 4.
    for (const char* text : {"1", "2", "3", "4", "5", "6", "7", "8", "_"}) {
        const ink_box box = text_ink(4, 4, 420, 290, text);
        EXPECT_GE(box.left, 420) << text;
        EXPECT_LE(box.right, 440) << text;
        // The text's origin is row 290, yet the bar starts at 298, so this holds only because the
        // first 8 rows of these glyphs are empty.
        EXPECT_GE(box.top, 298) << text;
        EXPECT_LE(box.bottom, 330) << text;
    }
}

TEST_F(Graphics, ScoreTableTextFitsItsCellsRowsAndFace) {
    // Rows start at y+15+20i for the table at (105, 110); a name character is centred in a
    // 16-pixel cell whose erasing bar spans rows ty+6 .. ty+25 and 17 columns.
    // Every character lies inside the erasing bar, so a backspace leaves nothing behind, and
    // above row ty+25, so the next row's ink (from ty+26 on) never touches it.
    const int ty = 125;
    for (int c = 32; c <= 127; ++c) {
        const char text[2] = {static_cast<char>(c), 0};
        // textwidth measures in the selected font, and text_ink selects it only later, so the
        // style has to be set here first.
        settextstyle(4, 0, 2);
        const int w = textwidth(text);
        const int cell = 130;
        // Half of the spare width goes to the left: a character 10 wide starts at 130 + (16 - 10)
        // / 2 = 133.
        const ink_box box = text_ink(4, 2, cell + (16 - w) / 2, ty, text);
        // A character without ink, such as the space, has nothing to erase, and its inside-out box
        // would fail the checks below.
        if (box.empty()) continue;
        EXPECT_GE(box.left, cell) << text;
        EXPECT_LE(box.right, cell + 16) << text;
        EXPECT_GE(box.top, ty + 6) << text;
        // Rows are 20 apart: the first has ty = 125 and its ink ends by 149, while the next has ty
        // = 145 and its ink starts at 151 or below.
        EXPECT_LE(box.bottom, ty + 24) << text;
    }
    // The slowest time ends inside the face, whose right edge is column 496.
    EXPECT_LE(text_ink(4, 2, 388, 305, "9:59:59.9").right, 496);
    // The longest names stay left of the time column.
    EXPECT_LT(text_ink(4, 2, 130, 125, "MMMMMMMMMMMMMMM").right, 388);
}

// Renders samples of both fonts and of the ellipse fills into build/graphics_text_samples.png for a
// person to look at.
TEST_F(Graphics, RendersTextSamples) {
    outportb(0x3C8, 0);
    // Nine components fill three entries: 0 a dark blue background, 1 white and 2 orange.
    for (int v : {0, 0, 12, 63, 63, 63, 63, 40, 10}) outportb(0x3C9, static_cast<std::uint8_t>(v));
    setfillstyle(1, 0);
    bar(0, 0, 639, 479);
    setcolor(1);
    settextstyle(0, 0, 1);
    outtextxy(10, 10, " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`");
    outtextxy(10, 22, "abcdefghijklmnopqrstuvwxyz{|}~  0:00:00.0  9:59:59.9");
    int y = 40;
    for (int size : {4, 3, 2}) {
        settextstyle(4, 0, size);
        outtextxy(10, y, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        // Steps down by the height of the size just selected, so the samples of the three sizes do
        // not need fixed rows.
        y += textheight("A") + 2;
        outtextxy(10, y, "abcdefghijklmnopqrstuvwxyz");
        y += textheight("A") + 2;
        outtextxy(10, y, "0123456789 :.*_ !?()[]-+=/&@#$%");
        y += textheight("A") + 6;
    }
    setcolor(2);
    settextstyle(4, 0, 4);
    // The initial and the rest of its word keep the menu's offsets, 21 columns and 8 rows, so the
    // picture shows them as the menu does.
    outtextxy(262, 400, "S");
    settextstyle(4, 0, 3);
    outtextxy(283, 408, "tart hry");
    settextstyle(4, 0, 2);
    outtextxy(130, 450, "N O B O D Y");
    outtextxy(388, 450, "9:59:59.9");
    // The largest disc, plain and in the interleave pattern.
    setfillstyle(1, 2);
    fillellipse(520, 330, 104, 26);
    setcolor(1);
    setfillstyle(9, 2);
    fillellipse(520, 400, 104, 26);
    // Only the writing of the file is checked; how the samples look is left to the person who
    // opens it.
    EXPECT_TRUE(write_frame_png(std::string(TUMBO_BUILD_DIR) + "/graphics_text_samples.png",
                                screen_pixels(), dac_entries()));
}

} // namespace

namespace {

// The font generator stops the build on a font file it cannot read fully, and writes nothing.
TEST(FontGenerator, RefusesMalformedFontFilesAndWritesNothing) {
    const std::string dir = std::string(TUMBO_BUILD_DIR) + "/graphics_test_fonts";
    std::filesystem::create_directories(dir);
    // The good inputs are the system's installed console and Hershey fonts, so both must be
    // present for the succeeding run.
    const std::string good_psf = "/usr/share/consolefonts/Lat15-VGA8.psf.gz";
    const std::string good_jhf = "/usr/share/hershey-fonts/gothiceng.jhf";
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    };
    std::ifstream jhf(good_jhf);
    std::string first_lines, line;
    // Forty lines copied from a good file: the glyphs are in the right form, but there are too few
    // of them.
    for (int i = 0; i < 40 && std::getline(jhf, line); ++i) first_lines += line + "\n";
    const std::string not_psf = write("not_a_font.psf", "hello, this is no font");
    const std::string few_glyphs = write("few_glyphs.jhf", first_lines);
    const std::string cut_glyph =
        write("cut_glyph.jhf", first_lines.substr(0, first_lines.size() / 2));
    // A JHF line holds its vertex count in columns 5 to 7, counted from 0. Here they read " xy",
    // which is no number.
    const std::string bad_count = write("bad_count.jhf", "12345 xyJZ\n");

    struct run {
        std::string psf, jhf;
        bool succeeds;
    };
    // The first run is the control with both inputs good. The others spoil one input at a time, so
    // a refusal can be put down to that file.
    for (const run& r :
         {run{good_psf, good_jhf, true}, run{not_psf, good_jhf, false},
          run{dir + "/missing.psf.gz", good_jhf, false}, run{good_psf, few_glyphs, false},
          run{good_psf, cut_glyph, false}, run{good_psf, bad_count, false}}) {
        const std::string out = dir + "/font_data.cpp";
        // Removes the output of the run before, or of an earlier test run; otherwise a refused
        // font would seem to have written a file.
        std::filesystem::remove(out);
        // The gothic font, the second argument, is good in all the runs. Quotes keep a build path
        // with spaces in one piece, and the tool's expected complaints are dropped.
        const std::string command = std::string(TUMBO_BUILD_DIR) + "/tools/make_fonts '" + r.psf +
                                    "' '" + good_jhf + "' '" + r.jhf + "' '" + out +
                                    "' 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status == 0, r.succeeds) << r.psf << " " << r.jhf;
        // Failing is not enough: the output must be absent too, so that a later build step cannot
        // pick up a partial file.
        EXPECT_EQ(std::filesystem::exists(out), r.succeeds) << r.psf << " " << r.jhf;
    }
}

} // namespace
