// The bevelled window, checked pixel by pixel on a screen painted with a marker colour: the
// outline ring, both bevels (with the bottom-right one winning where they meet), the face.
#include <gtest/gtest.h>

#include <array>

#include "screen/graphics.h"
#include "screen/window.h"

namespace {

constexpr int marker = 7; // what the screen showed before the window

struct rect {
    int x1, y1, x2, y2;
};

bool in_top_left_bevel(const rect& r, int x, int y) {
    return (y == r.y1 + 1 && x >= r.x1 + 1 && x <= r.x2 - 1) ||
           (y == r.y1 + 2 && x >= r.x1 + 2 && x <= r.x2 - 2) ||
           (x == r.x1 + 1 && y >= r.y1 + 1 && y <= r.y2 - 1) ||
           (x == r.x1 + 2 && y >= r.y1 + 2 && y <= r.y2 - 2);
}
bool in_bottom_right_bevel(const rect& r, int x, int y) {
    return (y == r.y2 - 1 && x >= r.x1 + 1 && x <= r.x2 - 1) ||
           (y == r.y2 - 2 && x >= r.x1 + 2 && x <= r.x2 - 2) ||
           (x == r.x2 - 1 && y >= r.y1 + 1 && y <= r.y2 - 1) ||
           (x == r.x2 - 2 && y >= r.y1 + 2 && y <= r.y2 - 2);
}

struct look {
    int style;
    int top_left;
    int bottom_right;
    int face; // marker: the inside is kept
};

// With base colour b: outline b+1, shadow b+2, highlight b+3, dark face b+4.
constexpr std::array<look, 5> looks = {{
    {0, 253, 252, 250},
    {1, 252, 253, 254},
    {2, 252, 253, 250},
    {3, 252, 253, marker},
    {-1, 252, 253, marker},
}};

int expected_colour(const rect& r, const look& l, bool outline, int x, int y) {
    if (x < r.x1 || x > r.x2 || y < r.y1 || y > r.y2) return marker;
    if (x == r.x1 || x == r.x2 || y == r.y1 || y == r.y2) return outline ? 251 : marker;
    if (in_bottom_right_bevel(r, x, y)) return l.bottom_right;
    if (in_top_left_bevel(r, x, y)) return l.top_left;
    return l.face;
}

void paint_marker() {
    setfillstyle(1, marker);
    bar(0, 0, screen_width - 1, screen_height - 1);
}

TEST(Okno, EveryPixelInAllStylesWithAndWithoutOutline) {
    const std::array<rect, 2> rects = {{{40, 30, 71, 52}, {480, 10, 570, 30}}};
    for (const rect& r : rects)
        for (const look& l : looks)
            for (int outline : {1, 0, 2}) {
                test_seam::reset_graphics();
                paint_marker();
                okno(static_cast<std::int16_t>(r.x1), static_cast<std::int16_t>(r.y1),
                     static_cast<std::int16_t>(r.x2), static_cast<std::int16_t>(r.y2),
                     static_cast<std::int16_t>(l.style), static_cast<std::int16_t>(outline), 250);
                for (int y = r.y1 - 2; y <= r.y2 + 2; ++y)
                    for (int x = r.x1 - 2; x <= r.x2 + 2; ++x)
                        ASSERT_EQ(getpixel(x, y), expected_colour(r, l, outline == 1, x, y))
                            << "style " << l.style << " outline " << outline << " at (" << x << ", "
                            << y << ") of " << r.x1 << "," << r.y1;
            }
}

TEST(Okno, CornersOfARaisedWindowWhereTheBevelsMeet) {
    test_seam::reset_graphics();
    paint_marker();
    okno(100, 100, 200, 150, 0, 1, 250);
    // Drawn second, the shadow bevel owns the four meeting pixels.
    EXPECT_EQ(getpixel(199, 101), 252);
    EXPECT_EQ(getpixel(198, 102), 252);
    EXPECT_EQ(getpixel(102, 148), 252);
    EXPECT_EQ(getpixel(101, 149), 252);
    EXPECT_EQ(getpixel(101, 101), 253);
    EXPECT_EQ(getpixel(197, 102), 253);
    EXPECT_EQ(getpixel(103, 103), 250);
}

TEST(Okno, OtherBaseColoursShiftEveryRole) {
    test_seam::reset_graphics();
    paint_marker();
    okno(10, 10, 40, 40, 1, 1, 20);
    EXPECT_EQ(getpixel(10, 10), 21);
    EXPECT_EQ(getpixel(11, 11), 22);
    EXPECT_EQ(getpixel(39, 39), 23);
    EXPECT_EQ(getpixel(20, 20), 24);
}

} // namespace
