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

void init(std::int16_t disc_count, const std::int16_t (*pegs)[2], T_kotuc* discs,
          std::uint8_t* peg_counts, std::uint8_t (*peg_stacks)[9],
          const std::int16_t (*disc_sizes)[2]);
void hracie_pole(std::int16_t x, std::int16_t y, std::int16_t disc_count, std::int16_t marked);
void destruct(std::int16_t disc_count, T_kotuc* discs);
