// The intro pictures at start-up.
#pragma once

#include <cstdint>

void intro();
// 0: the time ran out; 1: Esc; 2: any other key.
std::int16_t cakaj(std::int16_t wait_ms);
