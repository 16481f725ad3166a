// The page's picture worker: the game's six pictures drawn in the browser by the same art code
// and graphics library that draw them at build time (tools/picture_art.cpp), so that the page
// ships the code instead of the pictures, and has both languages' at hand offline. The worker
// (page/picture_worker.js) asks for one picture at a time and reads the file back.
#include <cstring>
#include <emscripten.h>

#include "picture_art.h"
#include "picture_bmp.h"
#include "screen/graphics.h"

// Draws the picture `name` ("pozadie.tmb", ...) in English or Slovak and writes it as the BMP
// file `path`, byte for byte the build's own; 0 for a name there is no picture of, or a file
// that cannot be written.
extern "C" EMSCRIPTEN_KEEPALIVE int tumbo_draw_picture(const char* name, int english,
                                                       const char* path) {
    for (const picture_recipe& recipe : picture_recipes) {
        if (std::strcmp(recipe.file_name, name) != 0) continue;
        test_seam::reset_graphics();
        picture_palette palette{};
        recipe.draw(palette, english != 0 ? language::english : language::slovak);
        return write_picture_bmp(path, screen_pixels(), palette) ? 1 : 0;
    }
    return 0;
}
