// The window's icon: the same stack of discs as the desktop's icon, drawn at build time by
// the game's own disc drawing (tools/make_icon.cpp writes the data).
#pragma once

struct SDL_Window;

extern const int window_icon_side;
extern const unsigned char window_icon_rgba[]; // side * side pixels of red, green, blue, alpha

void set_window_icon(SDL_Window* window);
