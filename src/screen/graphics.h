// The graphics library: one 640 x 480 screen of palette indices, drawn in software, and the
// VGA DAC that turns indices into colours. Every operation clips to the screen: nothing is ever
// written outside the framebuffer, whatever coordinates arrive.
#pragma once

#include <cstdint>

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;

// The fonts, the one text direction and the two fill patterns the program uses.
inline constexpr int bitmap_font = 0; // 8 x 8 bitmap, size 1
inline constexpr int roman_font = 1;  // stroked plain roman, for the pictures' body text
inline constexpr int gothic_font = 4; // stroked gothic, sizes 2..4
inline constexpr int horizontal_text = 0;
inline constexpr int solid_fill = 1;
inline constexpr int interleave_fill = 9; // set bits in the fill colour, clear bits in index 0

// Start-up and shut-down. `installuserdriver` registers the 256-colour driver and returns its
// driver number; `initgraph` opens the screen through the host; `graphresult` is 0 on success,
// otherwise an error code whose text `grapherrormsg` gives.
int installuserdriver(const char* name, int (*detect)());
void initgraph(int* driver, int* mode, const char* path);
int graphresult();
const char* grapherrormsg(int code);
void closegraph();

// Drawing state.
void setcolor(int colour);
int getcolor();
void setlinestyle(int style, unsigned pattern, int thickness); // style 0, thickness 1
void setwritemode(int mode);                                   // 0: copy
void setfillstyle(int pattern, int colour);                    // 1 solid, 9 interleave
void settextstyle(int font, int direction, int size); // font 0 size 1, fonts 1 and 4 sizes 2..4

// Pixels and shapes. End points and corners are inclusive.
void cleardevice();
void putpixel(int x, int y, int colour);
int getpixel(int x, int y); // 0 outside the screen
void moveto(int x, int y);
void lineto(int x, int y);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);         // fill style, no outline
void fillellipse(int x, int y, int x_radius, int y_radius); // outline in colour, inside filled

// Text, placed by its top-left corner. Sizes run from 1 to 10 (larger ones draw at 10);
// `textheight` is the height of the text's box, descenders included.
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

// Saving and restoring screen areas. `imagesize` gives the bytes `getimage` stores for the
// inclusive rectangle; `putimage` with op 0 copies it back with its top-left corner at (left, top).
// The rectangle may lie partly or wholly off the screen: pixels outside are stored as index 0
// and are skipped when put back. A rectangle wider or taller than 65535 pixels has no image:
// `imagesize` gives 0 and `getimage` stores nothing. Other modes than 0 draw nothing.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* buffer);
void putimage(int left, int top, const void* buffer, int op);

// The VGA DAC behind its I/O ports: 0x3C8 takes the write index, 0x3C9 three data bytes
// (6-bit red, green, blue), after which the write index moves to the next entry.
void outportb(unsigned port, std::uint8_t value);
// A row of `count` palette indices from (x, y) rightwards, clipped to the screen, every index
// above `highest` drawn as `highest`: the picture reader's rows.
void put_indices(int x, int y, const std::uint8_t* indices, int count, std::uint8_t highest);

// All 256 entries at once, the same as index 0 to port 0x3C8 and then the 768 components to
// port 0x3C9 one by one.
void write_dac(const std::uint8_t* components);

// What the player sees, for the hosts and for tests.
const std::uint8_t* screen_pixels(); // 640 * 480 indices
const std::uint8_t* dac_entries();   // 256 * 3 six-bit components
const std::uint32_t* screen_generation();

// While a replay is proved, nothing needs to be seen: every drawing operation and every fade
// step is left out (the fades keep their time). What the game decides never depends on the
// screen's pixels.
void discard_drawing(bool discard);
bool drawing_discarded();

// A 6-bit DAC component as the 8-bit value shown on a modern display.
constexpr std::uint8_t dac_to_rgb(std::uint8_t c) {
    return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

// Switches for tests (and the picture generator) only, never called by the program or a host.
namespace test_seam {
// Back to the state of a freshly started library (screen cleared, DAC black, default colour,
// fill and text style, position (0, 0)).
void reset_graphics();
} // namespace test_seam
