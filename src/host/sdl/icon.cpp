// Gives the window the game's icon instead of SDL's.
#include "host/sdl/icon.h"

#include <SDL.h>

void set_window_icon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(window_icon_rgba), window_icon_side, window_icon_side, 32,
        window_icon_side * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return; // SDL's own icon stays
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
