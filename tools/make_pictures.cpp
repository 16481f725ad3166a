// make_pictures [--lang en|sk] DIR [PREVIEW_DIR]: paints the game's six pictures with the graphics
// library, in Slovak unless English is asked for, and writes them into DIR as BMP files. With
// PREVIEW_DIR it also writes each as a PNG the way the player sees it, through the DAC's six bits
// per component.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/script/png_writer.h"
#include "picture_art.h"
#include "picture_bmp.h"
#include "screen/graphics.h"

namespace {

bool only_picture_indices(const std::uint8_t* pixels) {
    for (int i = 0; i < screen_width * screen_height; ++i)
        if (pixels[i] >= picture_colours) return false;
    return true;
}

void show_through_dac(const picture_palette& palette) {
    for (int i = 0; i < 256; ++i) {
        outportb(0x3C8, static_cast<std::uint8_t>(i));
        for (int k = 0; k < 3; ++k)
            outportb(0x3C9, static_cast<std::uint8_t>(palette[3 * i + k] >> 2));
    }
}

} // namespace

int main(int argc, char** argv) {
    language spoken = language::slovak;
    if (argc > 1 && std::strcmp(argv[1], "--lang") == 0) {
        if (argc < 3 || !language_named(argv[2], &spoken)) argc = 0;
        argv += 2;
        argc -= 2;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_pictures [--lang en|sk] DIR [PREVIEW_DIR]\n");
        return 2;
    }
    for (const picture_recipe& recipe : picture_recipes) {
        test_seam::reset_graphics();
        picture_palette palette{};
        recipe.draw(palette, spoken);
        if (!only_picture_indices(screen_pixels())) {
            std::fprintf(stderr, "make_pictures: %s uses an interface colour\n", recipe.file_name);
            return 1;
        }
        const std::string file = std::string(argv[1]) + "/" + recipe.file_name;
        if (!write_picture_bmp(file.c_str(), screen_pixels(), palette)) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", file.c_str());
            return 1;
        }
        if (argc == 3) {
            show_through_dac(palette);
            std::string name = recipe.file_name;
            name.replace(name.size() - 4, 4, ".png");
            write_frame_png(std::string(argv[2]) + "/" + name, screen_pixels(), dac_entries());
        }
    }
    return 0;
}
