// Stand-in until this room's code lands.
#include "screen/graphics.h"

#include <array>

namespace {
std::array<std::uint8_t, screen_width * screen_height> pixels{};
std::array<std::uint8_t, 768> dac{};
std::uint32_t generation = 0;
} // namespace

int installuserdriver(const char*, int (*)()) { return 10; }
void initgraph(int*, int*, const char*) {}
int graphresult() { return 0; }
const char* grapherrormsg(int) { return ""; }
void closegraph() {}
void setcolor(int) {}
int getcolor() { return 0; }
void setlinestyle(int, unsigned, int) {}
void setwritemode(int) {}
void setfillstyle(int, int) {}
void settextstyle(int, int, int) {}
void cleardevice() {}
void putpixel(int, int, int) {}
int getpixel(int, int) { return 0; }
void moveto(int, int) {}
void lineto(int, int) {}
void line(int, int, int, int) {}
void rectangle(int, int, int, int) {}
void bar(int, int, int, int) {}
void fillellipse(int, int, int, int) {}
void outtextxy(int, int, const char*) {}
int textwidth(const char*) { return 0; }
int textheight(const char*) { return 0; }
unsigned imagesize(int, int, int, int) { return 4; }
void getimage(int, int, int, int, void*) {}
void putimage(int, int, const void*, int) {}
void outportb(unsigned, std::uint8_t) {}
const std::uint8_t* screen_pixels() { return pixels.data(); }
const std::uint8_t* dac_entries() { return dac.data(); }
const std::uint32_t* screen_generation() { return &generation; }
void graphics_reset() {}
