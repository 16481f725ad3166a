// The disc: its face radii, the wall and centre lines with their shade bands, and the pixels it
// paints staying inside the box the board saves for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/board.h"
#include "game/disc.h"
#include "screen/graphics.h"

namespace {

struct radii_row {
    int rim_x, rim_y, groove_x, groove_y, inner_x, inner_y, centre_x, centre_y;
};

constexpr radii_row expected_radii[max_discs] = {
    {20, 5, 14, 3, 10, 2, 5, 1},     {32, 8, 23, 5, 16, 4, 8, 2},
    {44, 11, 32, 8, 22, 5, 11, 2},   {56, 14, 41, 10, 28, 7, 14, 3},
    {68, 17, 50, 12, 34, 8, 17, 4},  {80, 20, 59, 14, 40, 10, 20, 5},
    {92, 23, 68, 17, 46, 11, 23, 5}, {104, 26, 76, 19, 52, 13, 26, 6},
};

TEST(DiscRadii, TruncatedFloatRadiiForEveryDisc) {
    for (int k = 0; k < max_discs; ++k) {
        SCOPED_TRACE(k);
        const disc_radii r = disc_face_radii(k);
        const radii_row& e = expected_radii[k];
        EXPECT_EQ(r.rim.x, e.rim_x);
        EXPECT_EQ(r.rim.y, e.rim_y);
        EXPECT_EQ(r.groove.x, e.groove_x);
        EXPECT_EQ(r.groove.y, e.groove_y);
        EXPECT_EQ(r.inner.x, e.inner_x);
        EXPECT_EQ(r.inner.y, e.inner_y);
        EXPECT_EQ(r.centre.x, e.centre_x);
        EXPECT_EQ(r.centre.y, e.centre_y);
    }
}

// How many lines each shade index paints.
std::vector<int> shade_counts(const std::array<disc_line, disc_line_capacity>& lines, int count) {
    std::vector<int> counts(disc_shades.size(), 0);
    for (int n = 0; n < count; ++n) ++counts.at(lines[n].shade);
    return counts;
}

TEST(DiscShading, WallAndCentreLineCountsAndBands) {
    disc_lines lines;
    disc_shading(130, 255, 0, disc_thickness, lines);
    ASSERT_EQ(lines.wall_count, 215 + 105 + 321);
    ASSERT_EQ(lines.centre_count, 641);

    // The wall: shades 13 down to 3 over the first 215 lines (the last band 15 lines), shade 0
    // for the next 105, then 0..15 in bands of 20 and one line of 16, the leftmost.
    EXPECT_EQ(lines.wall[0].shade, 13);
    EXPECT_EQ(lines.wall[214].shade, 3);
    EXPECT_EQ(lines.wall[215].shade, 0);
    EXPECT_EQ(lines.wall[640].shade, 16);
    const std::vector<int> wall = shade_counts(lines.wall, lines.wall_count);
    const std::vector<int> expected_wall = {105 + 20, 20, 20, 15 + 20, 40, 40, 40, 40, 40,
                                            40,       40, 40, 40,      40, 20, 20, 1,  0};
    EXPECT_EQ(wall, expected_wall);

    const std::vector<int> centre = shade_counts(lines.centre, lines.centre_count);
    const std::vector<int> expected_centre = {90, 90, 90, 90, 90, 90, 90, 11, 0,
                                              0,  0,  0,  0,  0,  0,  0,  0,  0};
    EXPECT_EQ(centre, expected_centre);
}

TEST(DiscShading, WallSpanAndLowestRowForEveryDisc) {
    for (int k = 0; k < max_discs; ++k) {
        SCOPED_TRACE(k);
        const int x = 320, y = 200;
        disc_lines lines;
        disc_shading(x, y, k, disc_thickness, lines);
        int lowest = 0, leftmost = x, rightmost = x;
        for (int n = 0; n < lines.wall_count; ++n) {
            const disc_line& l = lines.wall[n];
            EXPECT_EQ(l.x1, l.x2);
            EXPECT_EQ(l.y2 - l.y1, disc_thickness);
            lowest = std::max<int>(lowest, l.y2);
            leftmost = std::min<int>(leftmost, l.x1);
            rightmost = std::max<int>(rightmost, l.x1);
        }
        EXPECT_EQ(lowest, y + 3 * k + 18);
        EXPECT_EQ(rightmost, x + 12 * k + 20);
        EXPECT_GE(leftmost, x - 12 * k - 20);
    }
}

TEST(DiscShading, ThicknessZeroLeavesTheFrontHalfOfTheRim) {
    disc_lines lines;
    disc_shading(130, 255, 0, 0, lines);
    for (int n = 0; n < lines.wall_count; ++n) EXPECT_EQ(lines.wall[n].y1, lines.wall[n].y2);
    EXPECT_EQ(lines.wall[0].x1, 150);
    EXPECT_EQ(lines.wall[0].y1, 255);
}

struct face_style {
    int lifted;
    int marked;
};

// Disc k painted on a screen of a colour no disc uses: nothing may change outside its box.
TEST(DiscPixels, EveryPaintedPixelLiesInsideTheBoxInEveryStyle) {
    constexpr int sentinel = 99;
    const face_style styles[] = {{0, 0}, {1, 0}, {0, 1}, {2, 5}};
    for (int k = 0; k < max_discs; ++k) {
        for (const face_style& style : styles) {
            SCOPED_TRACE(testing::Message() << "disc " << k << " lifted " << style.lifted
                                            << " marked " << style.marked);
            test_seam::reset_graphics();
            setfillstyle(1, sentinel);
            bar(0, 0, screen_width - 1, screen_height - 1);
            const int x = 320, y = 240;
            kotuc(x, y, k, style.lifted, style.marked, disc_thickness);
            const int left = x - disc_box_sizes[k][0] / 2, top = y - disc_box_sizes[k][1] / 2;
            const int right = left + disc_box_sizes[k][0], bottom = top + disc_box_sizes[k][1];
            int outside = 0, bottom_row = 0;
            const std::uint8_t* screen = screen_pixels();
            for (int py = 0; py < screen_height; ++py)
                for (int px = 0; px < screen_width; ++px) {
                    if (screen[py * screen_width + px] == sentinel) continue;
                    if (px < left || px > right || py < top || py > bottom) ++outside;
                    if (py == bottom) ++bottom_row;
                }
            EXPECT_EQ(outside, 0);
            EXPECT_GT(bottom_row, 0); // the wall reaches the box's last row
        }
    }
}

// The board's discs keep their lines: each disc here, painted right after one that differs from
// it in only its place, its number or its thickness, must look as it does worked out anew.
TEST(DiscPixels, KeptLinesServeOnlyTheSamePlaceNumberAndThickness) {
    struct disc_at {
        int x, y, number, thickness;
    };
    const disc_at discs[] = {{320, 240, 3, disc_thickness},
                             {320, 240, 4, disc_thickness},
                             {320, 240, 4, 6},
                             {321, 240, 4, 6},
                             {321, 241, 4, 6},
                             {320, 240, 3, disc_thickness}};
    const auto painted = [](const disc_at& d) {
        test_seam::reset_graphics();
        kotuc(d.x, d.y, d.number, 0, 0, d.thickness);
        return std::vector<std::uint8_t>(screen_pixels(),
                                         screen_pixels() + screen_width * screen_height);
    };
    test_seam::forget_disc_lines();
    for (const disc_at& d : discs) {
        SCOPED_TRACE(testing::Message()
                     << d.x << "," << d.y << " disc " << d.number << " thickness " << d.thickness);
        const std::vector<std::uint8_t> after_the_one_before = painted(d);
        test_seam::forget_disc_lines();
        EXPECT_TRUE(painted(d) == after_the_one_before);
    }
}

TEST(DiscPixels, FaceStylesChangeOnlyTheFaceColours) {
    // Disc 3 at (320, 240): a rim pixel, a groove pixel, an inner-face pixel and a wall pixel.
    const int x = 320, y = 240;
    struct probe {
        int lifted, marked, rim, groove;
    };
    const probe probes[] = {
        {0, 0, face_colour, groove_colour},
        {1, 0, face_colour, lifted_groove_colour},
        {0, 1, mark_colour, groove_colour},
        {1, 1, mark_colour, lifted_groove_colour},
    };
    for (const probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "lifted " << p.lifted << " marked " << p.marked);
        test_seam::reset_graphics();
        kotuc(x, y, 3, p.lifted, p.marked, disc_thickness);
        // Rim ring between x radius 41 and 56 on the centre row; the pattern leaves some clear.
        int rim_pixels = 0;
        for (int px = x + 42; px < x + 55; ++px) {
            const int c = getpixel(px, y);
            EXPECT_TRUE(c == p.rim || (p.marked && c == 0)) << px << " " << c;
            rim_pixels += c == p.rim;
        }
        EXPECT_GT(rim_pixels, 0);
        EXPECT_EQ(getpixel(x + 35, y), p.groove);
        // The wall's front centre keeps shade 0 in every style.
        EXPECT_EQ(getpixel(x, y + 14 + 10), disc_shades[0]);
    }
}

} // namespace
