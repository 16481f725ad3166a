// One disc drawn as a shaded flat cylinder.
#pragma once

#include <array>
#include <cstdint>

void kotuc(std::int16_t x, std::int16_t y, std::int16_t number, std::int16_t lifted,
           std::int16_t marked, std::int16_t thickness);

// The palette indices of a disc's face and of its wall and centre shading.
inline constexpr int face_colour = 187;
inline constexpr int mark_colour = 177;
inline constexpr int groove_colour = 183;
inline constexpr int lifted_groove_colour = 0;
inline constexpr std::array<std::uint8_t, 18> disc_shades = {
    177, 170, 244, 178, 15, 174, 142, 183, 81, 186, 156, 53, 187, 77, 227, 104, 172, 52};

// The integer radii that the face ellipses are drawn with.
struct ellipse_radii {
    int x;
    int y;
};
struct disc_radii {
    ellipse_radii rim;
    ellipse_radii groove;
    ellipse_radii inner;
    ellipse_radii centre;
};
disc_radii disc_face_radii(int number);

// One line of the wall or one chord of the centre, with the index into disc_shades it is
// painted in.
struct disc_line {
    std::int16_t x1;
    std::int16_t y1;
    std::int16_t x2;
    std::int16_t y2;
    std::uint8_t shade;
};

// Every line kotuc paints after the face, in painting order: the wall lines (first wall_count
// entries of wall) and the centre chords. The capacity leaves room above the 641 lines each
// part really takes.
inline constexpr int disc_line_capacity = 700;
struct disc_lines {
    std::array<disc_line, disc_line_capacity> wall;
    int wall_count;
    std::array<disc_line, disc_line_capacity> centre;
    int centre_count;
};
void disc_shading(int x, int y, int number, int thickness, disc_lines& lines);

namespace test_seam {
// Forgets the lines kept of the discs painted lately: the next disc works its lines out anew.
void forget_disc_lines();
} // namespace test_seam
