// Clicks on the picture: window coordinates to the window's pixels, then to the frame through
// the same layout the present draws with.
#include "host/sdl/pointer.h"

#include "host/sdl/present.h"
#include "host/sdl/window.h"

bool frame_column_of_click(const SDL_MouseButtonEvent& button, int* column) {
    if (button.button != SDL_BUTTON_LEFT || screen.window == nullptr) return false;
    int window_w = 0, window_h = 0, pixel_w = 0, pixel_h = 0;
    SDL_GetWindowSize(screen.window, &window_w, &window_h);
    window_pixel_size(&pixel_w, &pixel_h);
    if (window_w <= 0 || window_h <= 0) return false;
    // Events come in the window's coordinates, which a high-density display scales.
    const int x = button.x * pixel_w / window_w;
    const int y = button.y * pixel_h / window_h;
    const picture_layout& layout = presented_layout(pixel_w, pixel_h);
    const SDL_Rect& where = layout.where;
    if (x < where.x || x >= where.x + where.w || y < where.y || y >= where.y + where.h) {
        return false;
    }
    int c = 0;
    while (c + 1 < host_screen_width && layout.column_edge[static_cast<std::size_t>(c) + 1] <= x)
        ++c;
    *column = c;
    return true;
}
