// Screenshots: the screen as the player sees it, as a 640 x 480 8-bit RGB PNG.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "host/frame_convert.h"
#include "host/plain_files.h"
#include "host/script/png_writer.h"

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives in this frame, so the jump
// skips no clean-up.
bool write_rgb_rows(std::FILE* file, const std::uint8_t* rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns 0 here at first and non-zero when a later libpng call fails, so it must stand
    // before png_init_io and what follows. Neither png nor info is assigned after this point,
    // which keeps their values defined after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, host_screen_width, host_screen_height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < host_screen_height; ++y) {
        // Rows lie without padding: row y starts at byte y * 640 * 3, so row 1 at 1920.
        png_write_row(png, rgb + static_cast<std::size_t>(y) * host_screen_width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_frame_png(const std::string& file, const std::uint8_t* pixels, const std::uint8_t* dac,
                     std::string* problem) {
    std::string ignored;
    // A caller may pass null; a local string then takes the reason, so the code below need not
    // check again.
    if (problem == nullptr) problem = &ignored;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame_pixel_count) * 3);
    frame_to_rgb24(pixels, dac, rgb.data());

    std::FILE* out = open_regular_for_writing(file, problem);
    if (out == nullptr) return false;
    const bool written = write_rgb_rows(out, rgb.data());
    // fclose writes out what stdio still buffers, so a full disk may show only here. It runs even
    // when the rows failed, and before the removal below.
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return true;
    *problem = "the picture could not be written whole";
    std::remove(file.c_str());
    return false;
}
