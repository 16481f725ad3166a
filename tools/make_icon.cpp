// make_icon PNG_DIR SOURCE_FILE: draws the game's icon, a stack of five discs in the colours of
// the game's background, with the game's own disc drawing, and writes it as tumbo-SIZE.png for
// every size of the desktop's icon theme (16 to 256 pixels) into PNG_DIR, and as C++ data of
// the window's icon into SOURCE_FILE.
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
constexpr std::array<int, 5> stack = {9, 7, 5, 3, 1}; // disc numbers, the bottom one first
constexpr int stack_rise = 22;                        // from one disc's face to the next one's
constexpr int thickness = 16;
constexpr int base_x = 320;
constexpr int base_y = 330;

struct rgba_image {
    int side = 0;
    std::vector<double> pixels; // premultiplied red, green, blue, alpha, 0..1
};

const picture_recipe& background_recipe() {
    for (const picture_recipe& recipe : picture_recipes)
        if (std::strcmp(recipe.file_name, "pozadie.tmb") == 0) return recipe;
    return picture_recipes.front();
}

// The stack on a cleared screen; index 0 is left only where nothing was drawn.
rgba_image draw_stack() {
    test_seam::reset_graphics();
    picture_palette palette{};
    background_recipe().draw(palette, language::slovak); // the hall has no words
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
    rgba_image image;
    image.side = std::max(width, height) + 8; // a little room all round
    image.pixels.assign(static_cast<std::size_t>(image.side * image.side) * 4, 0.0);
    const int ox = (image.side - width) / 2 - left, oy = (image.side - height) / 2 - top;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const std::uint8_t index = screen[y * screen_width + x];
            if (index == 0) continue;
            double* p = &image.pixels[static_cast<std::size_t>((y + oy) * image.side + x + ox) * 4];
            for (int c = 0; c < 3; ++c) p[c] = palette[3 * index + c] / 255.0;
            p[3] = 1.0;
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
        std::fprintf(stderr, "usage: make_icon PNG_DIR SOURCE_FILE\n");
        return 2;
    }
    const rgba_image drawn = draw_stack();
    for (int side : theme_sizes) {
        const std::string file = std::string(argv[1]) + "/tumbo-" + std::to_string(side) + ".png";
        if (!write_png(file, side, rgba_bytes(resized(drawn, side)))) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    if (!write_source(argv[2], rgba_bytes(resized(drawn, window_icon_side)))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
