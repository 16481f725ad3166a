// One disc drawn as a shaded flat cylinder.
#pragma once

#include <cstdint>

void kotuc(std::int16_t x, std::int16_t y, std::int16_t number, std::int16_t lifted,
           std::int16_t marked, std::int16_t thickness);
