// Presenting: the rows a frame changes, through the DAC and scaled, into the window. Without a
// renderer the rows are written straight into the window's surface in one pass
// (scaled_rows.h) and only their band is sent to the display; with one (SDL_RENDER_DRIVER)
// they go through a streaming texture.
#include "host/sdl/present.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/frame_convert.h"
#include "host/sdl/scaled_rows.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/window.h"
#include "host/sdl/x11.h"
#include "host/sdl/x_scaling.h"

namespace {
picture_scale chosen_scale = picture_scale::sharp;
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

// The shown DAC in the surface's own pixel format.
struct surface_colours {
    surface_palette of_index{};
    Uint32 format = 0;
    bool valid = false;
};
surface_colours colours;

// The colours the surface shows now, and for each source row the palette indices it uses: when
// only the DAC changed (a fade), a row whose colours all stayed as they were is not written
// again, and only the rows that were are sent to the display.
using index_set = colour_set;
struct surface_rows {
    surface_palette written{};
    bool written_valid = false;
    std::array<index_set, host_screen_height> used{};
    // For each row, the runs of eight pixels that hold a colour of runs_for[y]; a later step
    // that changes only colours of that set need look nowhere else. Empty: nothing known.
    std::array<row_runs, host_screen_height> runs{};
    std::array<index_set, host_screen_height> runs_for{};
    int pixels_first = host_screen_height, pixels_last = -1; // rows whose indices changed
};
surface_rows shown_rows;

void note_indices_of_rows(int first, int last) {
    for (int y = first; y <= last; ++y) {
        index_set& set = shown_rows.used[static_cast<std::size_t>(y)];
        set = {};
        shown_rows.runs_for[static_cast<std::size_t>(y)] = {};
        const std::uint8_t* row =
            screen.shown_pixels.data() + static_cast<std::size_t>(y) * host_screen_width;
        for (int x = 0; x < host_screen_width; ++x) set[row[x] >> 6] |= 1ull << (row[x] & 63);
    }
}

// Where a present writes: the window's own surface, the picture scaled on this side; or, where
// the X server scales (x_scaling.h), its 640 x 480 image.
struct present_target {
    SDL_Surface* surface = nullptr;
    const picture_layout* layout = nullptr;        // where the picture's pixels go on the surface
    const picture_layout* window_layout = nullptr; // and in the window, when the server scales
    int w = 0, h = 0;                              // the window's size in pixels
    bool server_scales = false;
};

present_target target_now() {
    present_target target;
    window_pixel_size(&target.w, &target.h);
    const picture_layout& in_window = presented_layout(target.w, target.h);
    SDL_Surface* image = x_scaling_surface();
    if (image != nullptr && in_window.scale > 0) {
        static const picture_layout unscaled =
            layout_for(host_screen_width, host_screen_height, picture_scale::integer);
        target = {image, &unscaled, &in_window, target.w, target.h, true};
        return target;
    }
    target.surface = SDL_GetWindowSurface(screen.window);
    if (target.surface == nullptr) return target;
    target.layout = &presented_layout(target.surface->w, target.surface->h);
    return target;
}

// The size and the way the window was drawn at: a change means that nothing of the old drawing
// counts.
struct window_drawn {
    int w = 0, h = 0;
    bool server_scales = false;
};
window_drawn drawn;

// The bands of source rows a present wrote, adjacent ones as one, so there are never more than
// the rows between them.
struct written_bands {
    std::array<source_band, host_screen_height / 2 + 1> band{};
    int count = 0;
    void add(int first, int last) {
        if (count > 0 && first <= band[static_cast<std::size_t>(count - 1)].last + 1) {
            band[static_cast<std::size_t>(count - 1)].last = last;
        } else {
            band[static_cast<std::size_t>(count++)] = {first, last};
        }
    }
};

// Sends the bands to the display: through the server's scaling, or as the surface's rows.
void send_bands(const present_target& target, const written_bands& written, bool whole) {
    if (target.server_scales) {
        x_scaling_send(*target.window_layout, written.band.data(), written.count, whole, target.w,
                       target.h);
        return;
    }
    if (whole) {
        SDL_UpdateWindowSurface(screen.window);
        return;
    }
    std::array<SDL_Rect, host_screen_height / 2 + 1> rects{};
    int rect_count = 0;
    for (int i = 0; i < written.count; ++i) {
        const source_band& band = written.band[static_cast<std::size_t>(i)];
        int top = 0, bottom = 0;
        surface_rows_of(*target.layout, band.first, band.last, &top, &bottom);
        if (bottom <= top) continue;
        SDL_Rect* last =
            rect_count > 0 ? &rects[static_cast<std::size_t>(rect_count - 1)] : nullptr;
        if (last != nullptr && top <= last->y + last->h) {
            last->h = std::max(last->h, bottom - last->y);
        } else {
            rects[static_cast<std::size_t>(rect_count++)] = {target.layout->where.x, top,
                                                             target.layout->where.w, bottom - top};
        }
    }
    if (rect_count > 0) SDL_UpdateWindowSurfaceRects(screen.window, rects.data(), rect_count);
}

// The rows' new colours, looking only at the runs that held a colour of a set this step's
// colours all belong to.
void rewrite_known_runs(SDL_Surface* surface, const picture_layout& layout,
                        const index_set& changed, int first, int last) {
    for (int y = first; y <= last; ++y) {
        const auto row = static_cast<std::size_t>(y);
        const index_set& known = shown_rows.runs_for[row];
        bool within = true;
        for (std::size_t w = 0; w < changed.size(); ++w)
            within = within && (changed[w] & ~known[w]) == 0;
        if (!within) shown_rows.runs[row] = every_run;
        shown_rows.runs_for[row] = changed;
    }
    rewrite_changed_colours(surface, layout, screen.shown_pixels.data(), colours.of_index, changed,
                            first, last, &shown_rows.runs[static_cast<std::size_t>(first)]);
}

// The whole window: the picture, or black before there is one.
void present_whole(const present_target& target) {
    SDL_Surface* surface = target.surface;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // The server's image is the picture alone, and the bars are drawn with it.
    if (!target.server_scales || !screen.has_picture) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    if (screen.has_picture) {
        write_scaled_rows(surface, *target.layout, screen.shown_pixels.data(), colours.of_index, 0,
                          host_screen_height - 1);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    written_bands all;
    all.add(0, host_screen_height - 1);
    send_bands(target, all, true);
    screen.whole_window_due = false;
    drawn = {target.w, target.h, target.server_scales};
    shown_rows.written = colours.of_index;
    shown_rows.written_valid = true;
    log_timing("present");
}

void present_to_surface() {
    const present_target target = target_now();
    SDL_Surface* surface = target.surface;
    if (surface == nullptr) return;
    if (target.w != drawn.w || target.h != drawn.h || target.server_scales != drawn.server_scales)
        screen.whole_window_due = true;
    if (!colours.valid || colours.format != surface->format->format) {
        map_dac(screen.shown_dac.data(), surface->format, &colours.of_index);
        colours.format = surface->format->format;
        colours.valid = true;
    }
    if (screen.whole_window_due || !screen.has_picture) {
        present_whole(target);
        return;
    }
    const picture_layout& layout = *target.layout;
    // The colours that differ from those on the surface, and the rows that use one of them or
    // whose indices changed.
    index_set changed{};
    for (std::size_t i = 0; i < 256; ++i) {
        if (!shown_rows.written_valid || colours.of_index[i] != shown_rows.written[i]) {
            changed[i >> 6] |= 1ull << (i & 63);
        }
    }
    // What a row needs: nothing; to be written whole (new indices, or every colour it uses is
    // new); or only where its new colours are.
    enum class row_need { none, whole, new_colours };
    const auto need_of = [&](int y) {
        if (y >= shown_rows.pixels_first && y <= shown_rows.pixels_last) return row_need::whole;
        const index_set& used = shown_rows.used[static_cast<std::size_t>(y)];
        std::uint64_t any = 0, kept = 0;
        for (std::size_t w = 0; w < used.size(); ++w) {
            any |= used[w] & changed[w];
            kept |= used[w] & ~changed[w];
        }
        if (any == 0) return row_need::none;
        return kept == 0 ? row_need::whole : row_need::new_colours;
    };
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    written_bands written;
    for (int y = 0; y < host_screen_height;) {
        const row_need need = need_of(y);
        if (need == row_need::none) {
            ++y;
            continue;
        }
        int end = y;
        while (end + 1 < host_screen_height && need_of(end + 1) == need) ++end;
        if (need == row_need::whole) {
            write_scaled_rows(surface, layout, screen.shown_pixels.data(), colours.of_index, y,
                              end);
        } else {
            rewrite_known_runs(surface, layout, changed, y, end);
        }
        written.add(y, end);
        y = end + 1;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    shown_rows.written = colours.of_index;
    shown_rows.written_valid = true;
    shown_rows.pixels_first = host_screen_height;
    shown_rows.pixels_last = -1;
    if (written.count == 0) {
        log_timing("unchanged");
        return;
    }
    send_bands(target, written, false);
    log_timing("present", written.band[0].first,
               written.band[static_cast<std::size_t>(written.count - 1)].last);
}

// ---- a renderer ----

SDL_Rect renderer_picture_rect() {
    int w = 0, h = 0;
    window_pixel_size(&w, &h);
    return presented_layout(w, h).where;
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

void choose_picture_scale(picture_scale mode) {
    chosen_scale = mode;
}

picture_scale chosen_picture_scale() {
    return chosen_scale;
}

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

bool take_changed_rows(const std::uint8_t* pixels, const std::uint8_t* dac, bool pixels_fresh,
                       int* first_row, int* last_row) {
    int first = 0, last = host_screen_height - 1;
    const bool same_dac =
        screen.has_picture && std::memcmp(dac, screen.shown_dac.data(), dac_bytes) == 0;
    if (screen.has_picture) {
        const auto row_differs = [pixels](int y) {
            const std::size_t at = static_cast<std::size_t>(y) * host_screen_width;
            return std::memcmp(pixels + at, screen.shown_pixels.data() + at, host_screen_width) !=
                   0;
        };
        if (!pixels_fresh) first = last + 1; // the pixels are those shown (a fade)
        while (first <= last && !row_differs(first)) ++first;
        while (last >= first && !row_differs(last)) --last;
        if (first > last && same_dac) { // the same picture again: nothing to show
            log_timing("unchanged");
            return false;
        }
    }
    if (first <= last) {
        const std::size_t at = static_cast<std::size_t>(first) * host_screen_width;
        const std::size_t bytes = static_cast<std::size_t>(last - first + 1) * host_screen_width;
        std::memcpy(screen.shown_pixels.data() + at, pixels + at, bytes);
        note_indices_of_rows(first, last);
        shown_rows.pixels_first = std::min(shown_rows.pixels_first, first);
        shown_rows.pixels_last = std::max(shown_rows.pixels_last, last);
    }
    if (!same_dac) {
        std::memcpy(screen.shown_dac.data(), dac, dac_bytes);
        colours.valid = false;
        first = 0; // a renderer's texture takes every row through the new DAC
        last = host_screen_height - 1;
    }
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
