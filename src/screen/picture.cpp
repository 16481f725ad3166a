// The picture reader. A picture file is data from the disk and may be anything: every field is
// taken as the file gives it, but a file that ends early simply stops the drawing where its data
// ends, sizes far beyond the screen only cost reading, and nothing outside 0..249 is ever drawn.
#include "screen/picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "console/files.h"
#include "screen/graphics.h"
#include "screen/palette.h"

namespace {

constexpr int header_bytes = 14 + 40;
constexpr std::uint8_t highest_picture_index = 249;
constexpr std::size_t chunk_bytes = 1 << 18; // about a whole screen of rows a read

std::uint32_t read_u32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
std::uint16_t read_u16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// An entry of the file's colour table, and the same colour as the palette copy holds it.
struct file_colour {
    std::uint8_t blue, green, red, reserved;
};
struct palette_colour {
    std::uint8_t red, green, blue;
};
static_assert(sizeof(file_colour) == 4 && sizeof(palette_colour) == 3);

// Stores the colour table's entries (blue, green, red, reserved) as red, green, blue. A table
// cut short by the end of the file replaces only the entries it holds.
void load_colours(const dos::program_file& file, std::uint8_t* palette) {
    std::array<file_colour, picture_colours> table{};
    const std::int64_t got = dos::read_at(file, header_bytes, table.data(), sizeof table);
    const std::size_t entries = got > 0 ? static_cast<std::size_t>(got) / 4 : 0;
    // The whole table is turned round in a loop of fixed length, a record at a time, then the
    // entries read copied.
    std::array<palette_colour, picture_colours> colours;
    for (std::size_t i = 0; i < picture_colours; ++i)
        colours[i] = {table[i].red, table[i].green, table[i].blue};
    std::memcpy(palette, colours.data(), sizeof(palette_colour) * entries);
}

// The row stride as the file format defines it, kept as a 16-bit signed count: a width so large
// (or negative) that the count wraps below 1 leaves every row empty.
int row_stride_of(std::int32_t width) {
    const std::int64_t stride = ((static_cast<std::int64_t>(width) * 8 + 31) / 32) * 4;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(stride & 0xFFFF));
}

// Draws the visible part of one row; `count` bytes of it were read.
void draw_row(const std::uint8_t* row, int count, int width, int x, int screen_row) {
    put_indices(x, screen_row, row, count < width ? count : width, highest_picture_index);
}

} // namespace

std::int16_t zobraz_BMP(const char* file_name, std::int16_t x, std::int16_t y,
                        std::uint8_t* palette) {
    dos::program_file file;
    dos::open_file(file, file_name, dos::file_access::read);
    if (!file) {
        dos::report_unreadable_file(file_name);
        return -1;
    }

    std::array<std::uint8_t, header_bytes> header;
    // A name that opens but cannot be read counts as a file that cannot be opened; a file that
    // ends inside its headers has no picture type at all.
    const std::int64_t got_header = dos::read_at(file, 0, header.data(), header.size());
    if (got_header != static_cast<std::int64_t>(header.size()))
        dos::report_unreadable_file(file_name);
    if (got_header < 0) return -1;
    if (got_header != static_cast<std::int64_t>(header.size())) return -2;
    const std::uint32_t pixel_offset = read_u32(&header[10]);
    const auto width = static_cast<std::int32_t>(read_u32(&header[18]));
    const auto height = static_cast<std::int16_t>(read_u32(&header[22]) & 0xFFFF);
    const std::uint16_t bits_per_pixel = read_u16(&header[28]);
    const std::uint32_t compression = read_u32(&header[30]);
    if (bits_per_pixel != 8 || compression != 0) {
        dos::report_unreadable_file(file_name); // told as a missing one is: it shows nothing
        return -2;
    }

    load_colours(file, palette);

    const int stride = row_stride_of(width);
    if (height <= 0 || stride <= 0) return 0;

    // The rows are read many at a time: one system call per chunk rather than one per row.
    const auto wanted = static_cast<std::size_t>(stride);
    const std::size_t chunk_rows =
        std::min<std::size_t>(static_cast<std::size_t>(height), chunk_bytes / wanted + 1);
    const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[chunk_rows * wanted]);
    std::int64_t offset = pixel_offset;
    std::int64_t held = 0; // bytes in the chunk, the last read's count
    std::size_t next = 0;  // where the next row starts in the chunk
    for (int r = 0; r < height; ++r) {
        if (next >= static_cast<std::size_t>(held)) {
            const std::size_t rows_left = static_cast<std::size_t>(height - r);
            held =
                dos::read_at(file, offset, chunk.get(), std::min(chunk_rows, rows_left) * wanted);
            // A failed read of many rows is tried again for this one row alone, so that a read
            // error stops the drawing at the row it hits.
            if (held < 0) held = dos::read_at(file, offset, chunk.get(), wanted);
            next = 0;
        }
        const std::int64_t got = std::min<std::int64_t>(held - static_cast<std::int64_t>(next),
                                                        static_cast<std::int64_t>(wanted));
        if (got <= 0) break;
        draw_row(chunk.get() + next, static_cast<int>(got), width, x, y + height - 1 - r);
        if (got < static_cast<std::int64_t>(wanted)) break; // the data ends here
        offset += got;
        next += static_cast<std::size_t>(got);
    }
    return 0;
}
