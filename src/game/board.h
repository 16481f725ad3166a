// The board: pegs, discs and stacks, their set-up and the peg bases.
#pragma once

#include <cstdint>

struct T_kotuc {
    std::uint8_t peg;
    std::uint8_t number;
    std::uint8_t lifted;
    std::uint8_t marked;
    std::int16_t width;
    std::int16_t height;
    std::int16_t left;
    std::int16_t top;
    std::uint8_t* background;
};

inline constexpr int max_discs = 8;
inline constexpr int peg_total = 3;
inline constexpr int stack_step = 15;

// Where the pegs stand: the centre of the top face of a bottom disc. Peg 0 is the left peg,
// peg 1 the right one and peg 2 the middle one, drawn lower.
inline constexpr std::int16_t peg_points[peg_total][2] = {{130, 360}, {510, 360}, {320, 430}};
// The screen box of disc k: 45 + 24k wide and 35 + 6k high.
inline constexpr std::int16_t disc_box_sizes[max_discs][2] = {
    {45, 35}, {69, 41}, {93, 47}, {117, 53}, {141, 59}, {165, 65}, {189, 71}, {213, 77}};
// The thickness of every disc's front wall.
inline constexpr std::int16_t disc_thickness = 14;
// The exit status when a disc's background buffer cannot be allocated.
inline constexpr int out_of_memory_status = 252;

// The top-face centre of the disc at stack position (from 1) of the peg at (peg_x, peg_y).
inline constexpr std::int16_t disc_place_y(std::int16_t peg_y, int position) {
    return static_cast<std::int16_t>(peg_y - stack_step * (position - 1));
}
// Puts the disc's box around the top-face centre (x, y), halves truncated.
void place_disc_box(T_kotuc& disc, std::int16_t x, std::int16_t y);

void init(std::int16_t disc_count, const std::int16_t (*pegs)[2], T_kotuc* discs,
          std::uint8_t* peg_counts, std::uint8_t (*peg_stacks)[9],
          const std::int16_t (*disc_sizes)[2]);
void hracie_pole(std::int16_t x, std::int16_t y, std::int16_t disc_count, std::int16_t marked);
void destruct(std::int16_t disc_count, T_kotuc* discs);
