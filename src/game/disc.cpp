// A disc: three filled face ellipses, then the front wall and the centre as shaded lines.
//
// The radii and the angle are kept in 32-bit floats on purpose: the float rounding of the
// angle at every step decides how many lines each phase draws and so where the shade bands
// fall, and the truncated float radii give the face its exact size. The limits stay doubles.
#include "game/disc.h"

#include <cmath>

#include "screen/graphics.h"

namespace {

constexpr double angle_step = 0.00490625; // 3.14 / 640
constexpr double wall_shaded_end = 1.05;
constexpr double wall_front = 1.57;
constexpr double half_turn = 3.14;
constexpr double full_turn = 6.28;
constexpr int wall_band = 20;
constexpr int centre_band = 90;

struct float_radii {
    float rim;
    float groove;
    float inner;
    float centre;
};

float_radii radii_of(int number) {
    float_radii r{};
    r.rim = static_cast<float>(3 * number + 5);
    r.groove = static_cast<float>(r.rim * 0.74);
    r.inner = static_cast<float>(r.groove * 0.68);
    r.centre = static_cast<float>(r.rim * 0.25);
    return r;
}

ellipse_radii truncated(float y_radius) {
    return {static_cast<int>(4.0f * y_radius), static_cast<int>(y_radius)};
}

float next_angle(float t) {
    return static_cast<float>(t + angle_step);
}

// The sines and cosines of the angles that every disc samples, the same for all discs: worked
// out once, with the shade of each line, instead of 2,564 calls of sin and cos per disc.
struct wall_angle {
    double cos_t;
    double sin_t;
    std::uint8_t shade;
};
struct centre_angle {
    double cos_upper;
    double sin_upper;
    double cos_lower;
    double sin_lower;
    std::uint8_t shade;
};
struct sampled_angles {
    std::array<wall_angle, disc_line_capacity> wall;
    int wall_count;
    std::array<centre_angle, disc_line_capacity> centre;
    int centre_count;
};

wall_angle wall_sample(float t, int shade) {
    const double a = t;
    return {std::cos(a), std::sin(a), static_cast<std::uint8_t>(shade)};
}

sampled_angles sample_angles() {
    sampled_angles s{};
    // The wall, from the right end of the rim round the front to the left end.
    int count = 0;
    float t = 0.0f;
    for (int n = 0; t < wall_shaded_end; ++n, t = next_angle(t))
        s.wall[count++] = wall_sample(t, 13 - n / wall_band);
    for (; t < wall_front; t = next_angle(t)) s.wall[count++] = wall_sample(t, 0);
    for (int n = 0; t < half_turn; ++n, t = next_angle(t))
        s.wall[count++] = wall_sample(t, n / wall_band);
    s.wall_count = count;

    // The centre: chords from the upper half of the small ellipse to the lower half.
    count = 0;
    t = static_cast<float>(half_turn);
    for (int n = 0; t < full_turn; ++n, t = next_angle(t)) {
        const double upper = t;
        const double lower = full_turn - upper;
        s.centre[count++] = {std::cos(upper), std::sin(upper), std::cos(lower), std::sin(lower),
                             static_cast<std::uint8_t>(n / centre_band)};
    }
    s.centre_count = count;
    return s;
}

const sampled_angles& angles() {
    static const sampled_angles sampled = sample_angles();
    return sampled;
}

disc_line wall_line(int x, int y, float rim, int thickness, const wall_angle& a) {
    const double across = 4.0f * rim;
    const double top = y + rim * a.sin_t;
    const auto column = static_cast<std::int16_t>(x + across * a.cos_t);
    return {column, static_cast<std::int16_t>(top), column,
            static_cast<std::int16_t>(top + thickness), a.shade};
}

void set_colours(int colour, int pattern) {
    setcolor(colour);
    setfillstyle(pattern, colour);
}

void draw_face(int x, int y, const disc_radii& r, bool lifted, bool marked) {
    const int rim_colour = marked ? mark_colour : face_colour;
    const int rim_pattern = marked ? interleave_fill : solid_fill;
    set_colours(rim_colour, rim_pattern);
    fillellipse(x, y, r.rim.x, r.rim.y);
    set_colours(lifted ? lifted_groove_colour : groove_colour, solid_fill);
    fillellipse(x, y, r.groove.x, r.groove.y);
    set_colours(rim_colour, rim_pattern);
    fillellipse(x, y, r.inner.x, r.inner.y);
}

void paint_line(int shade, int x1, int y1, int x2, int y2) {
    setcolor(disc_shades[static_cast<std::size_t>(shade)]);
    line(x1, y1, x2, y2);
}

// The lines a disc paints after its face, in painting order, for one place, number and
// thickness.
struct painted_lines {
    int x = 0, y = 0, number = -1, thickness = 0;
    int count = 0;
    std::array<disc_line, 2 * disc_line_capacity> lines;
};

// Neighbouring angles often land on the same pixels, most of all on small discs: a line that
// the next one covers exactly is left out, since the next one paints over all of it.
void add_painted(const std::array<disc_line, disc_line_capacity>& lines, int count,
                 painted_lines& out) {
    for (int n = 0; n < count; ++n) {
        const disc_line& l = lines[static_cast<std::size_t>(n)];
        if (n + 1 < count) {
            const disc_line& next = lines[static_cast<std::size_t>(n + 1)];
            if (l.x1 == next.x1 && l.y1 == next.y1 && l.x2 == next.x2 && l.y2 == next.y2) continue;
        }
        out.lines[static_cast<std::size_t>(out.count++)] = {l.x1, l.y1, l.x2, l.y2, l.shade};
    }
}

// The lines of the discs painted lately: the board paints the same discs at the same places
// over and over (every move of the cursor repaints two), and working a disc's lines out costs
// more than painting them. Lines depend on nothing but the place, the number and the
// thickness, so a disc is painted the same whether its lines are kept or worked out anew.
constexpr int kept_shadings = 16;
std::array<painted_lines, kept_shadings> kept;
int next_kept = 0;

const painted_lines& lines_of(int x, int y, int number, int thickness) {
    for (const painted_lines& k : kept)
        if (k.number == number && k.x == x && k.y == y && k.thickness == thickness) return k;
    painted_lines& k = kept[static_cast<std::size_t>(next_kept)];
    next_kept = (next_kept + 1) % kept_shadings;
    disc_lines lines;
    disc_shading(x, y, number, thickness, lines);
    k.count = 0;
    add_painted(lines.wall, lines.wall_count, k);
    add_painted(lines.centre, lines.centre_count, k);
    k.x = x;
    k.y = y;
    k.number = number;
    k.thickness = thickness;
    return k;
}

} // namespace

disc_radii disc_face_radii(int number) {
    const float_radii r = radii_of(number);
    return {truncated(r.rim), truncated(r.groove), truncated(r.inner), truncated(r.centre)};
}

void disc_shading(int x, int y, int number, int thickness, disc_lines& lines) {
    const float_radii r = radii_of(number);
    const sampled_angles& a = angles();
    for (int n = 0; n < a.wall_count; ++n)
        lines.wall[n] = wall_line(x, y, r.rim, thickness, a.wall[n]);
    lines.wall_count = a.wall_count;

    const double across = 4.0f * r.centre;
    for (int n = 0; n < a.centre_count; ++n) {
        const centre_angle& c = a.centre[n];
        lines.centre[n] = {static_cast<std::int16_t>(x + across * c.cos_upper),
                           static_cast<std::int16_t>(y + r.centre * c.sin_upper),
                           static_cast<std::int16_t>(x + across * c.cos_lower),
                           static_cast<std::int16_t>(y + r.centre * c.sin_lower), c.shade};
    }
    lines.centre_count = a.centre_count;
}

void kotuc(std::int16_t x, std::int16_t y, std::int16_t number, std::int16_t lifted,
           std::int16_t marked, std::int16_t thickness) {
    if (drawing_discarded()) return;
    const disc_radii radii = disc_face_radii(number);
    draw_face(x, y, radii, lifted != 0, marked != 0);
    const painted_lines& painted = lines_of(x, y, number, thickness);
    for (int n = 0; n < painted.count; ++n) {
        const disc_line& l = painted.lines[static_cast<std::size_t>(n)];
        paint_line(l.shade, l.x1, l.y1, l.x2, l.y2);
    }
}

void test_seam::forget_disc_lines() {
    for (painted_lines& k : kept) k.number = -1;
}
