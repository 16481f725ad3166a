// make_icon ICON_DIR SOURCE_FILE: draws the game's icon, a stack of discs in the colours of the
// game's background, and writes it as tumbo-SIZE.png for every size of the desktop's icon theme
// (16 to 256 pixels) and as the scalable tumbo.svg into ICON_DIR, and as C++ data of the
// window's icon into SOURCE_FILE. From 48 pixels up, and in the SVG, the icon is five discs
// painted by the game's own disc drawing; below that, where five discs would melt into a
// smudge, it is three discs laid out on the icon's own pixels, shaded the way the game shades
// a disc's wall.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/disc.h"
#include "picture_art.h"
#include "screen/graphics.h"

namespace {

constexpr std::array<int, 8> theme_sizes = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int window_icon_side = 64;
// Below this side the icon is the small design.
constexpr int large_design_side = 48;
constexpr std::array<int, 5> stack = {9, 7, 5, 3, 1}; // disc numbers, the bottom one first
constexpr int stack_rise = 22;                        // from one disc's face to the next one's
constexpr int thickness = 16;
constexpr int base_x = 320;
constexpr int base_y = 330;

struct rgba_image {
    int side = 0;
    std::vector<double> pixels; // premultiplied red, green, blue, alpha, 0..1
};

// The stack as the game's screen holds it: a square of palette indices, -1 where nothing was
// drawn, with the palette the background gives the discs.
struct indexed_art {
    int side = 0;
    std::vector<int> index;
    picture_palette palette{};
};

const picture_recipe& background_recipe() {
    for (const picture_recipe& recipe : picture_recipes)
        if (std::strcmp(recipe.file_name, "pozadie.tmb") == 0) return recipe;
    return picture_recipes.front();
}

// The five discs on a cleared screen, cut out with a little room all round.
indexed_art draw_stack() {
    test_seam::reset_graphics();
    indexed_art art;
    background_recipe().draw(art.palette, language::slovak); // the hall has no words
    cleardevice();
    for (std::size_t k = 0; k < stack.size(); ++k) {
        const int y = base_y - stack_rise * static_cast<int>(k);
        kotuc(base_x, static_cast<std::int16_t>(y), static_cast<std::int16_t>(stack[k]), 0, 0,
              thickness);
    }
    const std::uint8_t* screen = screen_pixels();
    int left = screen_width, right = -1, top = screen_height, bottom = -1;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (screen[y * screen_width + x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const int width = right - left + 1, height = bottom - top + 1;
    art.side = std::max(width, height) + 8;
    art.index.assign(static_cast<std::size_t>(art.side * art.side), -1);
    const int ox = (art.side - width) / 2 - left, oy = (art.side - height) / 2 - top;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const std::uint8_t index = screen[y * screen_width + x];
            if (index != 0)
                art.index[static_cast<std::size_t>((y + oy) * art.side + x + ox)] = index;
        }
    }
    return art;
}

rgba_image rgba_of(const indexed_art& art) {
    rgba_image image;
    image.side = art.side;
    image.pixels.assign(art.index.size() * 4, 0.0);
    for (std::size_t i = 0; i < art.index.size(); ++i) {
        if (art.index[i] < 0) continue;
        const auto entry = static_cast<std::size_t>(art.index[i]) * 3;
        for (std::size_t c = 0; c < 3; ++c)
            image.pixels[i * 4 + c] = art.palette[entry + c] / 255.0;
        image.pixels[i * 4 + 3] = 1.0;
    }
    return image;
}

// ---- the small icon: three discs on the icon's own pixels ----

// The shade (an index into disc_shades) that the game paints a disc's wall with at the angle t
// of the rim, 0 at the right end, pi at the left end: dark at the right end, lightening towards
// the front, then darkening again towards the left end (as game/disc.cpp walks it).
int wall_shade(double t) {
    constexpr double step = 0.00490625, shaded_end = 1.05, front = 1.57;
    if (t < shaded_end) return 13 - static_cast<int>(t / step) / 20;
    if (t < front) return 0;
    return std::min(static_cast<int>(wall_shade_count) - 1,
                    static_cast<int>((t - front) / step) / 20);
}

struct small_disc {
    double centre_y;   // of the face
    double half_width; // whole pixels
    double face_half_height;
    double wall_height;
};

// The palette index at a point of the small stack, or -1; the upper discs stand in front.
int small_stack_index(const std::array<small_disc, 3>& discs, double centre_x, double x, double y) {
    for (std::size_t k = discs.size(); k-- > 0;) {
        const small_disc& d = discs[k];
        const double dx = (x - centre_x) / d.half_width;
        if (dx <= -1.0 || dx >= 1.0) continue;
        const double face_edge = d.face_half_height * std::sqrt(1.0 - dx * dx);
        const double dy = y - d.centre_y;
        if (dy >= -face_edge && dy <= face_edge) {
            // The face's rings as the game paints them (rim, groove, inner ring) where the face
            // has the rows for them; only the top disc shows its light centre.
            const double r = std::hypot(dx, dy / d.face_half_height);
            if (k + 1 == discs.size() && r < 0.3) return disc_shades[0];
            const bool ringed = d.face_half_height >= 2.0;
            return ringed && r < 0.74 && r >= 0.5 ? groove_colour : face_colour;
        }
        if (dy > face_edge && dy <= face_edge + d.wall_height)
            return disc_shades[static_cast<std::size_t>(wall_shade(std::acos(dx)))];
    }
    return -1;
}

// Three discs whose edges fall on whole pixels, each pixel the average of 4 x 4 samples.
rgba_image small_stack(int side, const picture_palette& palette) {
    const double unit = side / 16.0;
    const double wall = std::round(2 * unit), rise = std::round(4 * unit);
    const double face = 1.5 * unit;
    const double height = 2 * rise + 2 * face + wall;
    const double bottom_face = std::floor((side - height) / 2) + face + 2 * rise; // rows whole
    std::array<small_disc, 3> discs{};
    constexpr std::array<double, 3> widths = {8, 6, 4}; // half widths at 16 pixels
    for (std::size_t k = 0; k < discs.size(); ++k)
        discs[k] = {bottom_face - rise * static_cast<double>(k), std::round(widths[k] * unit), face,
                    wall};
    rgba_image image;
    image.side = side;
    image.pixels.assign(static_cast<std::size_t>(side * side) * 4, 0.0);
    constexpr int samples = 4;
    for (int py = 0; py < side; ++py) {
        for (int px = 0; px < side; ++px) {
            double* q = &image.pixels[static_cast<std::size_t>(py * side + px) * 4];
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const int index = small_stack_index(
                        discs, side / 2.0, px + (sx + 0.5) / samples, py + (sy + 0.5) / samples);
                    if (index < 0) continue;
                    for (int c = 0; c < 3; ++c)
                        q[c] += palette[static_cast<std::size_t>(index) * 3 + c] / 255.0;
                    q[3] += 1.0;
                }
            }
            for (int c = 0; c < 4; ++c) q[c] /= samples * samples;
        }
    }
    return image;
}

// The image at `side` pixels: each new pixel the average of the area of the source it covers.
rgba_image resized(const rgba_image& source, int side) {
    rgba_image out;
    out.side = side;
    out.pixels.assign(static_cast<std::size_t>(side * side) * 4, 0.0);
    const double step = static_cast<double>(source.side) / side;
    auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    for (int ty = 0; ty < side; ++ty) {
        const double y0 = ty * step, y1 = y0 + step;
        for (int tx = 0; tx < side; ++tx) {
            const double x0 = tx * step, x1 = x0 + step;
            double* q = &out.pixels[static_cast<std::size_t>(ty * side + tx) * 4];
            double area = 0.0;
            for (int sy = static_cast<int>(y0); sy < std::ceil(y1) && sy < source.side; ++sy) {
                const double wy = overlap(y0, y1, sy, sy + 1);
                for (int sx = static_cast<int>(x0); sx < std::ceil(x1) && sx < source.side; ++sx) {
                    const double w = wy * overlap(x0, x1, sx, sx + 1);
                    const double* p =
                        &source.pixels[static_cast<std::size_t>(sy * source.side + sx) * 4];
                    for (int c = 0; c < 4; ++c) q[c] += w * p[c];
                    area += w;
                }
            }
            if (area > 0)
                for (int c = 0; c < 4; ++c) q[c] /= area;
        }
    }
    return out;
}

// Straight (not premultiplied) 8-bit red, green, blue, alpha, row by row.
std::vector<std::uint8_t> rgba_bytes(const rgba_image& image) {
    std::vector<std::uint8_t> bytes(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const double alpha = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            const double straight = alpha > 0 ? image.pixels[i + c] / alpha : 0.0;
            bytes[i + c] =
                static_cast<std::uint8_t>(std::lround(std::clamp(straight, 0.0, 1.0) * 255));
        }
        bytes[i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    }
    return bytes;
}

// libpng reports errors by longjmp; nothing with a destructor is made after the setjmp.
bool write_png(const std::string& file, int side, const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < side; ++y)
            png_write_row(png, bytes.data() + static_cast<std::size_t>(y) * side * 4);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    const bool closed = std::fclose(out) == 0;
    return written && closed;
}

// The art as an SVG of its pixels: each run of one colour along a row is a rectangle, and a
// run that repeats the one above it lengthens that rectangle; rectangles are grouped by colour.
struct svg_rect {
    int x, y, width, height, index;
};

std::vector<svg_rect> pixel_rects(const indexed_art& art) {
    std::vector<svg_rect> done, open;
    for (int y = 0; y < art.side; ++y) {
        std::vector<svg_rect> row;
        for (int x = 0; x < art.side;) {
            const int index = art.index[static_cast<std::size_t>(y * art.side + x)];
            int end = x + 1;
            while (end < art.side &&
                   art.index[static_cast<std::size_t>(y * art.side + end)] == index)
                ++end;
            if (index >= 0) row.push_back({x, y, end - x, 1, index});
            x = end;
        }
        std::vector<svg_rect> still_open;
        for (svg_rect& run : row) {
            auto above = std::find_if(open.begin(), open.end(), [&run](const svg_rect& r) {
                return r.x == run.x && r.width == run.width && r.index == run.index;
            });
            if (above != open.end()) {
                run.y = above->y;
                run.height = above->height + 1;
                above->height = 0; // taken over by this row's run
            }
            still_open.push_back(run);
        }
        for (const svg_rect& r : open)
            if (r.height > 0) done.push_back(r);
        open = still_open;
    }
    done.insert(done.end(), open.begin(), open.end());
    std::stable_sort(done.begin(), done.end(),
                     [](const svg_rect& a, const svg_rect& b) { return a.index < b.index; });
    return done;
}

bool write_svg(const std::string& file, const indexed_art& art) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) return false;
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                 "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n"
                 "<title>Tumbo</title>\n",
                 art.side, art.side, art.side, art.side);
    int group = -1;
    for (const svg_rect& r : pixel_rects(art)) {
        if (r.index != group) {
            if (group >= 0) std::fprintf(out, "</g>\n");
            const auto entry = static_cast<std::size_t>(r.index) * 3;
            std::fprintf(out, "<g fill=\"#%02x%02x%02x\">\n", art.palette[entry],
                         art.palette[entry + 1], art.palette[entry + 2]);
            group = r.index;
        }
        std::fprintf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>\n", r.x, r.y,
                     r.width, r.height);
    }
    if (group >= 0) std::fprintf(out, "</g>\n");
    std::fprintf(out, "</svg>\n");
    return std::fclose(out) == 0;
}

bool write_source(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) return false;
    std::fprintf(out,
                 "// Written by make_icon: the window's icon, %d x %d, red, green, blue, "
                 "alpha.\n#include \"host/sdl/icon.h\"\n\n"
                 "const int window_icon_side = %d;\n"
                 "const unsigned char window_icon_rgba[] = {",
                 window_icon_side, window_icon_side, window_icon_side);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon ICON_DIR SOURCE_FILE\n");
        return 2;
    }
    const indexed_art art = draw_stack();
    const rgba_image drawn = rgba_of(art);
    for (int side : theme_sizes) {
        const std::string file = std::string(argv[1]) + "/tumbo-" + std::to_string(side) + ".png";
        const rgba_image image =
            side < large_design_side ? small_stack(side, art.palette) : resized(drawn, side);
        if (!write_png(file, side, rgba_bytes(image))) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    const std::string svg = std::string(argv[1]) + "/tumbo.svg";
    if (!write_svg(svg, art)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", svg.c_str());
        return 1;
    }
    if (!write_source(argv[2], rgba_bytes(resized(drawn, window_icon_side)))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
