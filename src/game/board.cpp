// Setting up the board: the clock box, the three peg bases and the starting stack, each disc's
// background saved just before the disc is drawn, bottom disc first, so that putting a saved
// background back always shows the board as it must look without that disc.
#include "game/board.h"

#include "console/console.h"
#include "game/disc.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "screen/texts.h"
#include "screen/window.h"

namespace {

constexpr int base_colour = 142;
constexpr int marked_base_colour = 177;
constexpr int base_drop = 20; // a base lies this far below its peg's point

void save_background(T_kotuc& disc) {
    const unsigned size =
        imagesize(disc.left, disc.top, disc.left + disc.width, disc.top + disc.height);
    disc.background = static_cast<std::uint8_t*>(dos::farcalloc(size, 1));
    if (disc.background == nullptr) {
        // Buffers already taken go with the program.
        closegraph();
        dos::printf("%s", dos::say(texts::out_of_memory));
        dos::exit(out_of_memory_status);
    }
    getimage(disc.left, disc.top, disc.left + disc.width, disc.top + disc.height, disc.background);
}

} // namespace

void place_disc_box(T_kotuc& disc, std::int16_t x, std::int16_t y) {
    disc.left = static_cast<std::int16_t>(x - disc.width / 2);
    disc.top = static_cast<std::int16_t>(y - disc.height / 2);
}

void init(std::int16_t disc_count, const std::int16_t (*pegs)[2], T_kotuc* discs,
          std::uint8_t* peg_counts, std::uint8_t (*peg_stacks)[9],
          const std::int16_t (*disc_sizes)[2]) {
    okno(480, 10, 570, 30, raised, outlined, interface_colour::face);
    setcolor(255);
    settextstyle(bitmap_font, horizontal_text, 1);
    for (int g = 0; g < peg_total; ++g) {
        peg_counts[g] = 0;
        hracie_pole(pegs[g][0], pegs[g][1], disc_count, 0);
    }
    peg_counts[0] = static_cast<std::uint8_t>(disc_count);

    for (int k = 0; k < disc_count; ++k) {
        T_kotuc& disc = discs[k];
        disc.peg = 0;
        disc.number = static_cast<std::uint8_t>(k);
        disc.lifted = 0;
        disc.marked = k == 0 ? 1 : 0;
        disc.width = disc_sizes[k][0];
        disc.height = disc_sizes[k][1];
        peg_stacks[0][disc_count - k] = static_cast<std::uint8_t>(k);
        peg_stacks[1][k + 1] = 0;
        peg_stacks[2][k + 1] = 0;
    }

    for (int p = 1; p <= disc_count; ++p) {
        T_kotuc& disc = discs[peg_stacks[0][p]];
        const std::int16_t y = disc_place_y(pegs[0][1], p);
        place_disc_box(disc, pegs[0][0], y);
        save_background(disc);
        kotuc(pegs[0][0], y, disc.number, disc.lifted, disc.marked, disc_thickness);
    }
}

void hracie_pole(std::int16_t x, std::int16_t y, std::int16_t disc_count, std::int16_t marked) {
    if (marked == 1) {
        setcolor(marked_base_colour);
        setfillstyle(interleave_fill, marked_base_colour);
    } else {
        setcolor(base_colour);
        setfillstyle(solid_fill, base_colour);
    }
    fillellipse(x, y + base_drop, 12 * disc_count + 20, 3 * disc_count + 5);
}

void destruct(std::int16_t disc_count, T_kotuc* discs) {
    for (int i = 0; i < disc_count; ++i) dos::farfree(discs[i].background);
}
