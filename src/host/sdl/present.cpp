// Presenting: the rows a frame changes, through the DAC, into the texture, and the texture
// into the window.
#include "host/sdl/present.h"

#include <algorithm>
#include <cstring>

#include "host/frame_convert.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/window.h"
#include "host/sdl/x11.h"

namespace {

// The picture's place in the window: 4:3 with black bars, at a whole-number scale where that
// fits, in the renderer's own pixels so that HiDPI displays stay sharp.
SDL_Rect picture_rect() {
    int w = host_screen_width, h = host_screen_height;
    SDL_GetRendererOutputSize(screen.renderer, &w, &h);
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

// Only the changed rows, where the renderer keeps the rest and the picture stands at a
// whole-number scale (so that a band of rows lands on exactly the pixels the whole would).
// The timing log names the rows drawn: "present FIRST LAST".
bool present_changed_rows() {
    if (!screen.keeps_drawing || screen.whole_window_due || !screen.has_picture) return false;
    const SDL_Rect where = picture_rect();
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

} // namespace

void present() {
    if (window_lost()) return;
    if (!present_changed_rows()) {
        SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
        SDL_RenderClear(screen.renderer);
        if (screen.has_picture) {
            const SDL_Rect where = picture_rect();
            SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &where);
        }
        screen.whole_window_due = false;
        SDL_RenderPresent(screen.renderer);
        log_timing("present");
    }
    screen.changed_first = host_screen_height;
    screen.changed_last = -1;
}

namespace {

// The rows from `first` to `last` of the frame in the texture, through the DAC.
void convert_rows(int first, int last) {
    rows_to_xrgb8888(screen.shown_pixels.data(), screen.shown_dac.data(), first, last,
                     screen.rgb.data());
}

} // namespace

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
    convert_rows(first, last);
    const SDL_Rect rows{0, first, host_screen_width, last - first + 1};
    SDL_UpdateTexture(screen.texture, &rows, screen.rgb.data() + first * host_screen_width,
                      host_screen_width * static_cast<int>(sizeof(std::uint32_t)));
    screen.has_picture = true;
    screen.changed_first = std::min(screen.changed_first, first);
    screen.changed_last = std::max(screen.changed_last, last);
}
