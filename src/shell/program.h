// Start-up and exit of the whole program.
#pragma once

#include <cstdint>

std::int16_t init_graf();
// Leaves graphics mode and prints the credits block (the normal end, and a quit from outside).
void show_credits();
