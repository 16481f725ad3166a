// Presenting: the rows a frame changes, through the DAC and scaled, into the window. Without a
// renderer the rows are written straight into the window's surface in one pass, each source
// pixel as a run of window pixels and each source row copied down its run of window rows;
// with one (SDL_RENDER_DRIVER) they go through a streaming texture.
#include "host/sdl/present.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/frame_convert.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/window.h"
#include "host/sdl/x11.h"

namespace {

// Where each source column and row lands in the window: source column x covers window columns
// [column_edge[x], column_edge[x + 1]), and likewise for rows. Whole-number scales give runs
// of one length; any other size (a window smaller than the picture) gives runs that differ by
// one, nearest neighbour. A smoother scale would change how a row is written, not this layout.
struct picture_layout {
    SDL_Rect where{};
    int scale = 0; // the whole-number scale, or 0 when there is none
    std::array<int, host_screen_width + 1> column_edge{};
    std::array<int, host_screen_height + 1> row_edge{};
};

// The picture's place in a window of w x h pixels: 4:3 with black bars, at the largest
// whole-number scale that fits, otherwise as large as fits.
SDL_Rect picture_rect(int w, int h) {
    const int scale = std::min(w / host_screen_width, h / host_screen_height);
    int pw = 0, ph = 0;
    if (scale >= 1) {
        pw = host_screen_width * scale;
        ph = host_screen_height * scale;
    } else if (w * host_screen_height <= h * host_screen_width) {
        pw = w;
        ph = w * host_screen_height / host_screen_width;
    } else {
        ph = h;
        pw = h * host_screen_width / host_screen_height;
    }
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

picture_layout layout_for(int w, int h) {
    picture_layout layout;
    layout.where = picture_rect(w, h);
    const SDL_Rect& r = layout.where;
    layout.scale = r.w % host_screen_width == 0 && r.h % host_screen_height == 0
                       ? r.h / host_screen_height
                       : 0;
    for (int x = 0; x <= host_screen_width; ++x) {
        layout.column_edge[x] = r.x + x * r.w / host_screen_width;
    }
    for (int y = 0; y <= host_screen_height; ++y) {
        layout.row_edge[y] = r.y + y * r.h / host_screen_height;
    }
    return layout;
}

// ---- the window's surface ----

// The shown DAC in the surface's own pixel format, one entry per palette index.
struct surface_colours {
    std::array<Uint32, 256> of_index{};
    Uint32 format = 0;
    bool valid = false;
};
surface_colours colours;

void map_colours(const SDL_PixelFormat* format) {
    for (int i = 0; i < 256; ++i) {
        const auto eight_bit = [&](int component) {
            const int c = screen.shown_dac[static_cast<std::size_t>(3 * i + component)] & 63;
            return static_cast<Uint8>((c << 2) | (c >> 4));
        };
        colours.of_index[static_cast<std::size_t>(i)] =
            SDL_MapRGB(format, eight_bit(0), eight_bit(1), eight_bit(2));
    }
    colours.format = format->format;
    colours.valid = true;
}

// One window pixel of `bytes` bytes.
template <int bytes> void store(Uint8* at, Uint32 colour) {
    if constexpr (bytes == 4) {
        std::memcpy(at, &colour, 4);
    } else if constexpr (bytes == 2) {
        const auto narrow = static_cast<Uint16>(colour);
        std::memcpy(at, &narrow, 2);
    } else if constexpr (bytes == 3) {
        // SDL_MapRGB gives the colour in the low three bytes, in the machine's byte order.
        std::memcpy(at, &colour, 3);
    } else {
        *at = static_cast<Uint8>(colour);
    }
}

// Source row y, through the colours, as its run of window rows.
template <int bytes, int fixed_scale>
void write_row(SDL_Surface* surface, const picture_layout& layout, int y) {
    const int top = layout.row_edge[static_cast<std::size_t>(y)];
    const int bottom = layout.row_edge[static_cast<std::size_t>(y) + 1];
    if (top == bottom) return;
    Uint8* const row = static_cast<Uint8*>(surface->pixels) + top * surface->pitch;
    Uint8* out = row + layout.where.x * bytes;
    const std::uint8_t* source =
        screen.shown_pixels.data() + static_cast<std::size_t>(y) * host_screen_width;
    for (int x = 0; x < host_screen_width; ++x) {
        const Uint32 colour = colours.of_index[source[x]];
        const int run = fixed_scale > 0 ? fixed_scale
                                        : layout.column_edge[static_cast<std::size_t>(x) + 1] -
                                              layout.column_edge[static_cast<std::size_t>(x)];
        for (int i = 0; i < run; ++i, out += bytes) store<bytes>(out, colour);
    }
    const std::size_t width_bytes = static_cast<std::size_t>(layout.where.w) * bytes;
    for (int copy = top + 1; copy < bottom; ++copy) {
        std::memcpy(static_cast<Uint8*>(surface->pixels) + copy * surface->pitch +
                        layout.where.x * bytes,
                    row + layout.where.x * bytes, width_bytes);
    }
}

template <int bytes>
void write_rows_at(SDL_Surface* surface, const picture_layout& layout, int first, int last) {
    for (int y = first; y <= last; ++y) {
        switch (layout.scale) {
        case 1:
            write_row<bytes, 1>(surface, layout, y);
            break;
        case 2:
            write_row<bytes, 2>(surface, layout, y);
            break;
        case 3:
            write_row<bytes, 3>(surface, layout, y);
            break;
        case 4:
            write_row<bytes, 4>(surface, layout, y);
            break;
        default:
            write_row<bytes, 0>(surface, layout, y);
            break;
        }
    }
}

void write_rows(SDL_Surface* surface, const picture_layout& layout, int first, int last) {
    switch (surface->format->BytesPerPixel) {
    case 4:
        write_rows_at<4>(surface, layout, first, last);
        break;
    case 3:
        write_rows_at<3>(surface, layout, first, last);
        break;
    case 2:
        write_rows_at<2>(surface, layout, first, last);
        break;
    default:
        write_rows_at<1>(surface, layout, first, last);
        break;
    }
}

// The size the surface was drawn at: a new size means that nothing of the old drawing counts.
struct surface_drawn {
    int w = 0, h = 0;
};
surface_drawn drawn;

void present_to_surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
    if (surface == nullptr) return;
    if (surface->w != drawn.w || surface->h != drawn.h) screen.whole_window_due = true;
    if (!colours.valid || colours.format != surface->format->format) map_colours(surface->format);
    const picture_layout layout = layout_for(surface->w, surface->h);
    const bool whole = screen.whole_window_due || !screen.has_picture;
    const bool rows = screen.changed_first <= screen.changed_last;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (screen.has_picture) write_rows(surface, layout, 0, host_screen_height - 1);
    } else if (rows) {
        write_rows(surface, layout, screen.changed_first, screen.changed_last);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(screen.window);
        screen.whole_window_due = false;
        drawn = {surface->w, surface->h};
        log_timing("present");
        return;
    }
    if (rows) {
        const int top = layout.row_edge[static_cast<std::size_t>(screen.changed_first)];
        const int bottom = layout.row_edge[static_cast<std::size_t>(screen.changed_last) + 1];
        const SDL_Rect band{layout.where.x, top, layout.where.w, bottom - top};
        if (band.h > 0) SDL_UpdateWindowSurfaceRects(screen.window, &band, 1);
    }
    log_timing("present", std::max(0, screen.changed_first), std::max(0, screen.changed_last));
}

// ---- a renderer ----

SDL_Rect renderer_picture_rect() {
    int w = 0, h = 0;
    window_pixel_size(&w, &h);
    return picture_rect(w, h);
}

// Only the changed rows, where the renderer keeps the rest and the picture stands at a
// whole-number scale (so that a band of rows lands on exactly the pixels the whole would).
bool render_changed_rows() {
    if (!screen.keeps_drawing || screen.whole_window_due || !screen.has_picture) return false;
    const SDL_Rect where = renderer_picture_rect();
    if (where.w % host_screen_width != 0 || where.h % host_screen_height != 0) return false;
    const int scale = where.h / host_screen_height;
    if (screen.changed_first <= screen.changed_last) {
        const int rows = screen.changed_last - screen.changed_first + 1;
        const SDL_Rect from{0, screen.changed_first, host_screen_width, rows};
        const SDL_Rect to{where.x, where.y + screen.changed_first * scale, where.w, rows * scale};
        SDL_RenderCopy(screen.renderer, screen.texture, &from, &to);
    }
    SDL_RenderPresent(screen.renderer);
    log_timing("present", std::max(0, screen.changed_first), std::max(0, screen.changed_last));
    return true;
}

void present_with_renderer() {
    if (render_changed_rows()) return;
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    if (screen.has_picture) {
        const SDL_Rect where = renderer_picture_rect();
        SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &where);
    }
    screen.whole_window_due = false;
    SDL_RenderPresent(screen.renderer);
    log_timing("present");
}

} // namespace

// The timing log names the rows drawn: "present FIRST LAST", or "present" for the whole window.
void present() {
    if (window_lost() || screen.window == nullptr) return;
    if (screen.renderer != nullptr) {
        present_with_renderer();
    } else {
        present_to_surface();
    }
    screen.changed_first = host_screen_height;
    screen.changed_last = -1;
}

bool take_changed_rows(const std::uint8_t* pixels, const std::uint8_t* dac, int* first_row,
                       int* last_row) {
    int first = 0, last = host_screen_height - 1;
    const bool same_dac =
        screen.has_picture && std::memcmp(dac, screen.shown_dac.data(), dac_bytes) == 0;
    if (same_dac) {
        const auto row_differs = [pixels](int y) {
            const std::size_t at = static_cast<std::size_t>(y) * host_screen_width;
            return std::memcmp(pixels + at, screen.shown_pixels.data() + at, host_screen_width) !=
                   0;
        };
        while (first <= last && !row_differs(first)) ++first;
        while (last >= first && !row_differs(last)) --last;
        if (first > last) { // the same picture again: nothing to show
            log_timing("unchanged");
            return false;
        }
    } else {
        colours.valid = false;
    }
    const std::size_t at = static_cast<std::size_t>(first) * host_screen_width;
    const std::size_t bytes = static_cast<std::size_t>(last - first + 1) * host_screen_width;
    std::memcpy(screen.shown_pixels.data() + at, pixels + at, bytes);
    std::memcpy(screen.shown_dac.data(), dac, dac_bytes);
    *first_row = first;
    *last_row = last;
    return true;
}

void show_taken_rows(int first, int last) {
    if (screen.renderer != nullptr) {
        rows_to_xrgb8888(screen.shown_pixels.data(), screen.shown_dac.data(), first, last,
                         screen.rgb.data());
        const SDL_Rect rows{0, first, host_screen_width, last - first + 1};
        SDL_UpdateTexture(screen.texture, &rows, screen.rgb.data() + first * host_screen_width,
                          host_screen_width * static_cast<int>(sizeof(std::uint32_t)));
    }
    screen.has_picture = true;
    screen.changed_first = std::min(screen.changed_first, first);
    screen.changed_last = std::max(screen.changed_last, last);
}
