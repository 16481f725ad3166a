// The plain SDL present (present.h). Without a renderer the due runs are written straight into
// the window's surface (scaled_rows.h) and only the bands of rows that hold them are sent to the
// display; with one, the rows go through a streaming texture.
#include "host/sdl/present.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/frame_convert.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/window.h"
#include "host/sdl/x_window.h"

namespace {

picture_scale chosen_scale = picture_scale::sharp;

// The shown DAC in the surface's own pixel format.
struct surface_colours {
    surface_palette of_index{};
    Uint32 format = 0;
    bool valid = false;
};
surface_colours colours;

// The size the window was last drawn at whole: another means nothing of it counts.
struct window_drawn {
    int w = 0, h = 0;
};
window_drawn drawn;

std::vector<std::uint32_t> texture_rows; // a renderer's rows through the DAC, made when needed

} // namespace

// A renderer scales the texture by itself: the picture stays at a whole-number scale there.
// The layout is made again only when the size changes.
const picture_layout& presented_layout(int w, int h) {
    static picture_layout layout;
    static int layout_w = -1, layout_h = -1;
    static picture_scale layout_mode = picture_scale::sharp;
    const picture_scale mode = screen.renderer != nullptr ? picture_scale::integer : chosen_scale;
    if (w != layout_w || h != layout_h || mode != layout_mode) {
        layout = layout_for(w, h, mode);
        layout_w = w;
        layout_h = h;
        layout_mode = mode;
    }
    return layout;
}

namespace {

// The bands of rows with a due run, as the surface's rows, to the display.
void send_rows(const picture_layout& layout, const frame_changes& changes) {
    std::vector<SDL_Rect> rects;
    for (int y = changes.first; y <= changes.last;) {
        if (!any_run(changes.due[static_cast<std::size_t>(y)])) {
            ++y;
            continue;
        }
        int end = y;
        while (end < changes.last && any_run(changes.due[static_cast<std::size_t>(end) + 1])) ++end;
        int top = 0, bottom = 0;
        surface_rows_of(layout, y, end, &top, &bottom);
        y = end + 1;
        if (bottom <= top) continue;
        if (!rects.empty() && top <= rects.back().y + rects.back().h) {
            rects.back().h = std::max(rects.back().h, bottom - rects.back().y);
        } else {
            rects.push_back({layout.where.x, top, layout.where.w, bottom - top});
        }
    }
    if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(screen.window, rects.data(), static_cast<int>(rects.size()));
}

// The whole window: the picture, or black before there is one.
void present_whole_surface(SDL_Surface* surface, const picture_layout& layout,
                           const shown_frame& frame) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (frame.valid) {
        write_scaled_rows(surface, layout, frame.pixels.data(), colours.of_index, 0,
                          host_screen_height - 1);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(screen.window);
    screen.whole_window_due = false;
    drawn = {surface->w, surface->h};
    log_timing("present");
}

void present_to_surface(const shown_frame& frame, const frame_changes& changes) {
    SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
    if (surface == nullptr) return;
    const picture_layout& layout = presented_layout(surface->w, surface->h);
    if (surface->w != drawn.w || surface->h != drawn.h) screen.whole_window_due = true;
    if (!colours.valid || colours.format != surface->format->format || changes.dac_changed) {
        map_dac(frame.dac.data(), surface->format, &colours.of_index);
        colours.format = surface->format->format;
        colours.valid = true;
    }
    if (screen.whole_window_due || !frame.valid) {
        present_whole_surface(surface, layout, frame);
        return;
    }
    if (!changes.any()) return;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    write_due_runs(surface, layout, frame.pixels.data(), colours.of_index, changes, 0,
                   host_screen_height - 1);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    send_rows(layout, changes);
    log_timing("present", changes.first, changes.last);
}

// ---- a renderer ----

SDL_Rect renderer_picture_rect() {
    int w = 0, h = 0;
    window_pixel_size(&w, &h);
    return presented_layout(w, h).where;
}

// The rows of the texture a change touches: every row when the colours changed.
void update_texture(const shown_frame& frame, const frame_changes& changes, int* first, int* last) {
    *first = changes.dac_changed ? 0 : changes.first;
    *last = changes.dac_changed ? host_screen_height - 1 : changes.last;
    if (!frame.valid || *first > *last) return;
    if (texture_rows.empty()) texture_rows.resize(frame_pixel_count);
    rows_to_xrgb8888(frame.pixels.data(), frame.dac.data(), *first, *last, texture_rows.data());
    const SDL_Rect rows{0, *first, host_screen_width, *last - *first + 1};
    SDL_UpdateTexture(screen.texture, &rows,
                      texture_rows.data() + static_cast<std::size_t>(*first) * host_screen_width,
                      host_screen_width * static_cast<int>(sizeof(std::uint32_t)));
}

// Only the changed rows, where the renderer keeps the rest and the picture stands at a
// whole-number scale (so that a band of rows lands on exactly the pixels the whole would).
bool render_changed_rows(const shown_frame& frame, int first, int last) {
    if (!screen.keeps_drawing || screen.whole_window_due || !frame.valid) return false;
    const SDL_Rect where = renderer_picture_rect();
    if (where.w % host_screen_width != 0 || where.h % host_screen_height != 0) return false;
    const int scale = where.h / host_screen_height;
    if (first <= last) {
        const int rows = last - first + 1;
        const SDL_Rect from{0, first, host_screen_width, rows};
        const SDL_Rect to{where.x, where.y + first * scale, where.w, rows * scale};
        SDL_RenderCopy(screen.renderer, screen.texture, &from, &to);
    }
    SDL_RenderPresent(screen.renderer);
    log_timing("present", std::max(0, first), std::max(0, last));
    return true;
}

void present_with_renderer(const shown_frame& frame, const frame_changes& changes) {
    int first = 0, last = -1;
    update_texture(frame, changes, &first, &last);
    if (!screen.whole_window_due && first > last) return;
    if (render_changed_rows(frame, first, last)) return;
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    if (frame.valid) {
        const SDL_Rect where = renderer_picture_rect();
        SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &where);
    }
    screen.whole_window_due = false;
    SDL_RenderPresent(screen.renderer);
    log_timing("present");
}

} // namespace

void choose_picture_scale(picture_scale mode) {
    chosen_scale = mode;
}

picture_scale chosen_picture_scale() {
    return chosen_scale;
}

void present_whole_window() {
    screen.whole_window_due = true;
}

// The timing log names the rows drawn: "present FIRST LAST", or "present" for the whole window.
void present(const shown_frame& frame, frame_changes& changes) {
    if (window_lost() || screen.window == nullptr) return;
    if (screen.renderer != nullptr) {
        present_with_renderer(frame, changes);
    } else {
        present_to_surface(frame, changes);
    }
    changes = {};
}
