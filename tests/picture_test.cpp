// The picture reader on small files made here, good and bad, and on the game's own pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "game/disc.h"
#include "picture_art.h"
#include "program_state.h"
#include "screen/graphics.h"
#include "screen/picture.h"

namespace {

// Pixel bytes 250..255 in a file are expected on screen as 249 (see expected_at), so a 250 found
// after a read can only be this paint.
constexpr int sentinel = 250; // the reader never draws it, so it marks untouched pixels

// The defaults describe a valid 8 x 4 picture of 8 bits without compression, and a test overrides
// just the fields it is about. Designated initializers must follow the declaration order, so a new
// field's place matters. Width and height are signed so that negative sizes can be written into
// the header.
struct fixture {
    std::int32_t width = 8;
    std::int32_t height = 4;
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    int table_entries = 256;
    std::int64_t pixel_offset = -1;    // -1: right after the colour table
    std::size_t keep_bytes = SIZE_MAX; // the file is cut after this many bytes
    int rows_stored = -1;              // -1: as many rows as the height says (0 if negative)
};

// A row of one-byte pixels is padded to a multiple of four bytes: width 10 gives (80 + 31) / 32 =
// 3 words, so 12 bytes. The 64-bit product keeps the widest fixture, 2147483647, from overflowing
// when multiplied by 8.
int stride_of(std::int32_t width) {
    return static_cast<int>(((std::int64_t{width} * 8 + 31) / 32) * 4);
}

// Pixel byte c of file row r; runs through all 256 values, 250..255 included.
std::uint8_t pixel_value(int r, int c) {
    // The step of 29 between rows makes a picture drawn one row off or upside down show up. Row 2,
    // column 7 gives 58 + 21 = 79. Since 3 is odd, 256 neighbouring columns are needed to meet
    // every value, so narrow fixtures show only some of them.
    return static_cast<std::uint8_t>((r * 29 + c * 3) % 256);
}
// Colour table entry i as blue, green, red.
std::array<std::uint8_t, 3> table_colour(int i) {
    // Each channel follows its own formula, so swapped channels are noticed. Entry 100 is blue
    // 100, green 155 and red 700 % 256 = 188.
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i * 7)};
}

// Writes the lowest byte first, over bytes that must already exist: 1078 becomes 36 04 00 00 in
// hex.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Builds the file front to back: 54 header bytes, colour table, optional gap, pixel rows. The cut
// comes last, so a truncated fixture still has header fields that describe the whole file.
std::vector<std::uint8_t> bmp_bytes(const fixture& f) {
    std::vector<std::uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(f.width));
    put32(b, 22, static_cast<std::uint32_t>(f.height));
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(f.bits);
    b[29] = static_cast<std::uint8_t>(f.bits >> 8);
    put32(b, 30, f.compression);
    for (int i = 0; i < f.table_entries; ++i) {
        const auto c = table_colour(i);
        b.insert(b.end(), {c[0], c[1], c[2], 0});
    }
    // With the full table this is 54 + 256 * 4 = 1078; with 16 entries it is 54 + 64 = 118.
    const std::size_t offset =
        f.pixel_offset < 0 ? b.size() : static_cast<std::size_t>(f.pixel_offset);
    put32(b, 10, static_cast<std::uint32_t>(offset));
    // Needed for the early return below; the normal path writes the size again once the rows are
    // in.
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    if (offset > (1u << 20)) return b; // an offset far beyond the end: no pixel data at all
    // Only a gap is filled here. An offset smaller than what is already written changes the header
    // field alone, and the rows still follow the table.
    if (b.size() < offset) b.resize(offset, 0x77);
    // Only the low 16 bits of the height count, taken as signed: 0x10003 means 3 rows, and -4 is
    // raised to 0.
    const int rows = f.rows_stored >= 0
                         ? f.rows_stored
                         : std::max<std::int32_t>(0, static_cast<std::int16_t>(f.height));
    const int stride = f.width > 0 ? stride_of(f.width) : 0;
    // Padding gets 0xFE instead of zero, so a reader that drew it would leave a visible pixel to
    // the right of the picture, where the sentinel is expected.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < stride; ++c) b.push_back(c < f.width ? pixel_value(r, c) : 0xFE);
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    if (b.size() > f.keep_bytes) b.resize(f.keep_bytes);
    return b;
}

// One file per test process: the tests may run side by side.
std::string fixture_path() {
    return (std::filesystem::temp_directory_path() /
            ("tumbo_picture_fixture_" + std::to_string(getpid()) + ".bmp"))
        .string();
}

// The temporary stream is closed at the end of its statement, so the file is complete before the
// path is handed to the reader. Each call replaces the previous fixture of this process.
std::string write_fixture(const fixture& f) {
    const std::string path = fixture_path();
    const auto bytes = bmp_bytes(f);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// bar includes both corners, hence the -1 on each size.
void paint_sentinel() {
    setfillstyle(1, sentinel);
    bar(0, 0, screen_width - 1, screen_height - 1);
}

// A table colour may share one component with the marker, as entry 90 does with its blue, so
// expect_table_loaded compares all three.
std::array<std::uint8_t, host_dac_bytes> marked_palette() {
    std::array<std::uint8_t, host_dac_bytes> p;
    p.fill(0x5A);
    return p;
}

// What a fully read row r of a picture of the given height drawn at (x, y) puts on screen.
struct drawn_rows {
    // The top left corner may lie off the screen. The height is the number of rows expected on
    // screen, which differs from the header's when that exceeds 16 bits.
    int x, y, width, height;
    int full_rows;      // rows completely in the file
    int partial_pixels; // pixels of the next row that the file still holds
};

int expected_at(const drawn_rows& d, int sx, int sy) {
    const int c = sx - d.x;
    const int r = d.y + d.height - 1 - sy;
    if (c < 0 || c >= d.width || r < 0 || r >= d.height) return sentinel;
    if (r < d.full_rows || (r == d.full_rows && c < d.partial_pixels))
        return std::min<int>(pixel_value(r, c), 249);
    return sentinel;
}

// Checks the whole screen, so drawing outside the picture fails too. The assertion leaves this
// helper at the first wrong pixel, but the calling test carries on with its next case.
void expect_screen(const drawn_rows& d, const std::string& what) {
    const std::uint8_t* screen = screen_pixels();
    for (int sy = 0; sy < screen_height; ++sy)
        for (int sx = 0; sx < screen_width; ++sx)
            ASSERT_EQ(screen[sy * screen_width + sx], expected_at(d, sx, sy))
                << what << " at (" << sx << ", " << sy << ")";
}

// With width and height 0 no pixel counts as inside, so the sentinel is expected everywhere.
void expect_untouched_screen(const std::string& what) {
    expect_screen({0, 0, 0, 0, 0, 0}, what);
}

// The file stores blue, green, red and the palette red, green, blue, hence c[2] first. Entries
// from the given count up must keep the 0x5A marker; after a full load these are 250..255, the six
// that nastav_farby fills.
void expect_table_loaded(const std::array<std::uint8_t, host_dac_bytes>& p, int entries,
                         const std::string& what) {
    for (int i = 0; i < 256; ++i) {
        const auto c = table_colour(i);
        const bool loaded = i < entries;
        ASSERT_EQ(p[3 * i], loaded ? c[2] : 0x5A) << what << " entry " << i;
        ASSERT_EQ(p[3 * i + 1], loaded ? c[1] : 0x5A) << what << " entry " << i;
        ASSERT_EQ(p[3 * i + 2], loaded ? c[0] : 0x5A) << what << " entry " << i;
    }
}

// Tests with several cases call SetUp again by hand to wipe the previous picture. That does not
// reset the palette, so they reassign it as well.
class Picture : public ::testing::Test {
  protected:
    void SetUp() override {
        test_seam::reset_graphics();
        paint_sentinel();
    }
    // Removing a path that does not exist is no error, so tests that write no fixture can share
    // this.
    void TearDown() override { std::filesystem::remove(fixture_path()); }
    std::array<std::uint8_t, host_dac_bytes> palette = marked_palette();
};

TEST_F(Picture, GoodFilesDrawEveryPixelAndLoad250Colours) {
    struct good_case {
        const char* what;
        fixture f;
        int x, y;
        int shown_height; // rows on screen
    };
    const std::array<good_case, 7> cases = {{
        {"640 wide, full screen", {.width = 640, .height = 480}, 0, 0, 480},
        {"639 wide: last byte of each row is padding", {.width = 639, .height = 5}, 0, 100, 5},
        {"7 wide at an offset", {.width = 7, .height = 3}, 300, 200, 3},
        {"height above 16 bits", {.width = 16, .height = 0x10003, .rows_stored = 3}, 5, 6, 3},
        {"partly off the screen", {.width = 40, .height = 30}, -20, 465, 30},
        {"taller and wider than the screen", {.width = 700, .height = 520}, -30, -20, 520},
        {"table of 256 entries with a gap before the pixels",
         {.width = 9, .height = 2, .pixel_offset = 2000},
         1,
         1,
         2},
    }};
    for (const auto& c : cases) {
        SetUp();
        palette = marked_palette();
        EXPECT_EQ(zobraz_BMP(write_fixture(c.f).c_str(), static_cast<std::int16_t>(c.x),
                             static_cast<std::int16_t>(c.y), palette.data()),
                  0)
            << c.what;
        expect_table_loaded(palette, 250, c.what);
        expect_screen({c.x, c.y, c.f.width, c.shown_height, c.shown_height, 0}, c.what);
    }
}

// The header is accepted, so the result is 0 and the colours arrive even though no pixel does. The
// negative height case stores four real rows, which shows that the height, not a lack of data,
// stops the drawing.
TEST_F(Picture, EmptyAndOddSizesDrawNothingButLoadThePalette) {
    const std::array<std::pair<const char*, fixture>, 5> cases = {{
        {"height 0", {.width = 8, .height = 0}},
        {"negative height", {.width = 8, .height = -4, .rows_stored = 4}},
        {"negative width", {.width = -640, .height = 4, .rows_stored = 0}},
        {"width beyond 16-bit strides", {.width = 100000, .height = 3, .rows_stored = 0}},
        {"pixel offset beyond the end", {.width = 8, .height = 4, .pixel_offset = 1 << 30}},
    }};
    for (const auto& [what, f] : cases) {
        SetUp();
        palette = marked_palette();
        EXPECT_EQ(zobraz_BMP(write_fixture(f).c_str(), 0, 0, palette.data()), 0) << what;
        expect_table_loaded(palette, 250, what);
        expect_untouched_screen(what);
    }
}

// The last two cases look right in their low part: 0x108 has low byte 8, and 0x10000 has 16 zero
// low bits. The reader must compare the full fields, and do so before it touches the palette.
TEST_F(Picture, OtherFormatsAreRefusedWithNothingChanged) {
    const std::array<std::pair<const char*, fixture>, 6> cases = {{
        {"4 bits", {.bits = 4}},
        {"24 bits", {.bits = 24}},
        {"1 bit", {.bits = 1}},
        {"8 bits, run-length", {.compression = 1}},
        {"bits field with a high byte", {.bits = 0x108}},
        {"compression with only high bits", {.compression = 0x10000}},
    }};
    for (const auto& [what, f] : cases) {
        EXPECT_EQ(zobraz_BMP(write_fixture(f).c_str(), 0, 0, palette.data()), -2) << what;
        EXPECT_EQ(palette, marked_palette()) << what;
        expect_untouched_screen(what);
    }
}

// A directory, a FIFO with no writer (whose open would wait for ever) and a device under a
// picture's name are refused at once like a missing file.
TEST_F(Picture, MissingOrUnreadableFileChangesNothing) {
    const auto directory = std::filesystem::temp_directory_path() /
                           ("tumbo_picture_directory_" + std::to_string(getpid()) + ".tmb");
    std::filesystem::create_directories(directory);
    const auto fifo = std::filesystem::temp_directory_path() /
                      ("tumbo_picture_fifo_" + std::to_string(getpid()) + ".tmb");
    // mkfifo fails if the name exists, so the process id in it also keeps parallel runs apart.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {std::string("/nonexistent/tumbo/pozadie.tmb"),
                                    directory.string(), fifo.string(), std::string("/dev/zero")}) {
        EXPECT_EQ(zobraz_BMP(name.c_str(), 0, 0, palette.data()), -1) << name;
        EXPECT_EQ(palette, marked_palette()) << name;
        expect_untouched_screen(name);
    }
    std::filesystem::remove(directory);
    std::filesystem::remove(fifo);
}

// Both calls report -1, yet the list must hold exactly one notice, giving the file name and the
// directory searched.
TEST_F(Picture, AMissingPictureIsNamedOnceAndTheDrawingGoesOn) {
    fresh_scripted_run();
    dos::set_file_places("/nonexistent/tumbo", "");
    EXPECT_EQ(zobraz_BMP("screen1.tmb", 0, 0, palette.data()), -1);
    EXPECT_EQ(zobraz_BMP("screen1.tmb", 0, 0, palette.data()), -1);
    EXPECT_EQ(scripted_notices(),
              (std::vector<std::string>{
                  "cannot read screen1.tmb in /nonexistent/tumbo; the game goes on without it"}));
    fresh_scripted_run();
}

// The two rows of 4 bytes start at 118, exactly where entries 16 and 17 would be, so the same 8
// bytes serve as two colours and as pixels. The picture must still be complete, so the pixels are
// read from the header's offset and not from where the table reading stopped.
TEST_F(Picture, ShortColourTableTakesTheFollowingBytesAsColours) {
    const fixture f{.width = 4, .height = 2, .table_entries = 16};
    const auto bytes = bmp_bytes(f);
    EXPECT_EQ(zobraz_BMP(write_fixture(f).c_str(), 0, 0, palette.data()), 0);
    for (int i = 16; i < 18; ++i) { // entries 16 and 17 come from the pixel rows
        EXPECT_EQ(palette[3 * i], bytes[54 + 4 * i + 2]);
        EXPECT_EQ(palette[3 * i + 2], bytes[54 + 4 * i]);
    }
    expect_screen({0, 0, 4, 2, 2, 0}, "short table");
}

TEST_F(Picture, TruncatedFilesStopWhereTheirDataEnds) {
    // 10 wide: stride 12, so row r's data starts at 1078 + 12 r.
    const fixture whole{.width = 10, .height = 6};
    struct cut {
        const char* what;
        std::size_t keep;
        int result;
        int table_entries; // -1: palette unchanged
        int full_rows, partial_pixels;
    };
    // Less than 54 bytes is refused with -2; from there on the reader returns 0 and uses what it
    // finds. The table cut leaves 100 whole entries plus two bytes, and that incomplete entry must
    // not be stored. In the last case row 5 has all 10 pixels and one of its two padding bytes, so
    // it counts as full.
    const std::array<cut, 8> cuts = {{
        {"empty file", 0, -2, -1, 0, 0},
        {"inside the file header", 9, -2, -1, 0, 0},
        {"inside the information header", 40, -2, -1, 0, 0},
        {"right after the headers", 54, 0, 0, 0, 0},
        {"inside the colour table", 54 + 100 * 4 + 2, 0, 100, 0, 0},
        {"before the pixel rows", 1078, 0, 250, 0, 0},
        {"inside the third row", 1078 + 2 * 12 + 7, 0, 250, 2, 7},
        {"inside the padding of the last row", 1078 + 5 * 12 + 11, 0, 250, 6, 0},
    }};
    for (const auto& c : cuts) {
        SetUp();
        palette = marked_palette();
        fixture f = whole;
        f.keep_bytes = c.keep;
        EXPECT_EQ(zobraz_BMP(write_fixture(f).c_str(), 20, 30, palette.data()), c.result) << c.what;
        if (c.table_entries < 0)
            EXPECT_EQ(palette, marked_palette()) << c.what;
        else
            expect_table_loaded(palette, c.table_entries, c.what);
        expect_screen({20, 30, 10, 6, c.full_rows, c.partial_pixels}, c.what);
    }
}

// The fixtures hold few or no rows, so the files stay small while the header claims up to
// 2147483647 each way. No exact picture is expected, only a normal return and valid pixel values.
TEST_F(Picture, AbsurdSizesInASmallFileStayOnScreenAndInRange) {
    const std::array<fixture, 4> cases = {{
        {.width = 32767, .height = 32767, .rows_stored = 2},
        {.width = 30000, .height = 32767, .rows_stored = 2},
        {.width = 20000, .height = -1, .rows_stored = 3},
        {.width = 2147483647, .height = 2147483647, .rows_stored = 0},
    }};
    // These include both ends of the 16-bit range. Adding y = 32767 to a height of 32767 gives a
    // bottom line of 65533, which no longer fits in 16 bits.
    const std::array<std::pair<std::int16_t, std::int16_t>, 4> places = {
        {{-32768, 32767}, {0, 0}, {-100, -32300}, {32767, -32768}}};
    for (const auto& f : cases) {
        SetUp();
        const std::string file = write_fixture(f);
        for (auto [x, y] : places) EXPECT_EQ(zobraz_BMP(file.c_str(), x, y, palette.data()), 0);
        const std::uint8_t* screen = screen_pixels();
        // Pictures are drawn over each other without a reset, so a pixel is either a drawn value
        // up to 249 or the sentinel 250; anything above is wrong.
        for (int i = 0; i < screen_width * screen_height; ++i)
            ASSERT_LE(screen[i], sentinel) << "pixel " << i;
    }
}

// A file that cannot be opened gives an empty vector, which the size assertion in the test catches
// before any field is indexed.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reverse of put32. The top byte is made unsigned first, because shifting a value of 128 or
// more by 24 would reach the sign bit of an int.
std::uint32_t field32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(GamePictures, EachFileIsAFullScreenPictureThatReadsBackAsDrawn) {
    for (const auto& [spoken, dir] :
         {std::pair{language::slovak, "/"}, {language::english, "/en/"}})
        for (const picture_recipe& recipe : picture_recipes) {
            SCOPED_TRACE(std::string(dir) + recipe.file_name);
            test_seam::reset_graphics();
            picture_palette drawn_palette{};
            recipe.draw(drawn_palette, spoken);
            // A copy is needed because the file is later read onto the same screen.
            const std::vector<std::uint8_t> drawn(screen_pixels(),
                                                  screen_pixels() + screen_width * screen_height);
            // Higher indices would come back from the reader as 249, and the round trip below
            // could not match.
            EXPECT_LT(*std::max_element(drawn.begin(), drawn.end()), 250);

            const std::string file = std::string(TUMBO_PLAY_DIR) + dir + recipe.file_name;
            const auto bytes = file_bytes(file);
            // This must stop the test on failure, since the field checks after it index the header
            // directly.
            ASSERT_EQ(bytes.size(), 54u + 1024 + 640 * 480);
            EXPECT_EQ(field32(bytes, 10), 1078u); // pixels right after the table
            EXPECT_EQ(field32(bytes, 14), 40u);   // information header
            EXPECT_EQ(field32(bytes, 18), 640u);
            EXPECT_EQ(field32(bytes, 22), 480u); // bottom row first
            EXPECT_EQ(bytes[28] | bytes[29] << 8, 8);
            EXPECT_EQ(field32(bytes, 30), 0u);

            // Clears the drawn picture, so that a match below can only come from the file.
            test_seam::reset_graphics();
            std::array<std::uint8_t, host_dac_bytes> palette = marked_palette();
            ASSERT_EQ(zobraz_BMP(file.c_str(), 0, 0, palette.data()), 0);
            EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), screen_pixels()));
            EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + 750, drawn_palette.begin()));
            EXPECT_TRUE(std::all_of(palette.begin() + 750, palette.end(),
                                    [](auto v) { return v == 0x5A; }));
        }
}

// Perceived brightness of a colour table entry of the loaded backdrop.
double brightness(const std::array<std::uint8_t, host_dac_bytes>& p, int index) {
    // The weights add up to 1, so the result stays within 0..255 like the components.
    return 0.3 * p[3 * index] + 0.59 * p[3 * index + 1] + 0.11 * p[3 * index + 2];
}

TEST(GamePictures, BackdropGivesTheBoardItsColours) {
    test_seam::reset_graphics();
    std::array<std::uint8_t, host_dac_bytes> p{};
    ASSERT_EQ(zobraz_BMP(TUMBO_PLAY_DIR "/pozadie.tmb", 0, 0, p.data()), 0);
    // The wall shades run from light to dark in even steps.
    for (std::size_t s = 1; s < wall_shade_count; ++s) {
        // A positive step means shade s is darker than the one before it. The bounds of 3 and 40
        // reject both shades that can hardly be told apart and a sudden jump.
        const double step = brightness(p, disc_shades[s - 1]) - brightness(p, disc_shades[s]);
        EXPECT_GT(step, 3.0) << "shade " << s;
        EXPECT_LT(step, 40.0) << "shade " << s;
    }
    EXPECT_GT(brightness(p, 183) - brightness(p, 187), 40.0); // groove against face
    EXPECT_GT(brightness(p, 177), 200.0); // the mark, even when half of it is index 0
    EXPECT_LT(brightness(p, 0), 20.0);
}

// A pause lowers every DAC component by 32 units: the lit half of the hall keeps some blue
// above that, so the dimmed hall is still in sight, and it stays a dark night hall in play.
TEST(GamePictures, BackdropHallOutlastsThePauseDimming) {
    test_seam::reset_graphics();
    std::array<std::uint8_t, host_dac_bytes> p{};
    ASSERT_EQ(zobraz_BMP(TUMBO_PLAY_DIR "/pozadie.tmb", 0, 0, p.data()), 0);
    const std::uint8_t* screen = screen_pixels();
    int in_sight = 0;
    double brightness_sum = 0;
    for (int i = 0; i < screen_width * screen_height; ++i) {
        const int c = screen[i];
        // The shift turns components into DAC units, 0..63, the scale on which paleta_dole
        // subtracts one per step.
        const int strongest = std::max({p[3 * c], p[3 * c + 1], p[3 * c + 2]}) >> 2;
        // At least 4 units must remain after 32 steps, so the strongest component has to be 144 or
        // more: 144 >> 2 is 36 and passes, 143 gives 35 and does not.
        if (strongest - 32 >= 4) ++in_sight;
        brightness_sum += brightness(p, c);
    }
    // The two limits pull against each other: over a fifth of the pixels, 61440, must survive the
    // dimming, while the average brightness of the screen stays under 60 of 255.
    EXPECT_GT(in_sight, screen_width * screen_height / 5);
    EXPECT_LT(brightness_sum / (screen_width * screen_height), 60.0);
}

} // namespace
