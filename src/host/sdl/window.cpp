// The window on the main thread: video start, the window's place and size, the renderer,
// full screen.
#include "host/sdl/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/sdl/icon.h"
#include "host/sdl/present.h"
#include "host/sdl/quiet.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/x_fast.h"
#include "host/sdl/x_window.h"

window_side& screen = *new window_side; // never destroyed: see the threads' shared state

namespace {

constexpr const char* window_title = "Tumbo";

struct window_place {
    int scale = 1;
    SDL_Rect rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, host_screen_width,
                  host_screen_height};
};

// The largest whole-number scale whose window, frame included, fits the display's usable area,
// centred there. Where the next scale would fit but for the frame (scale 2 on a 1280 x 1024
// desktop with a window manager), the sharp fill takes the largest 4:3 window that fits instead,
// a few pixels short of that scale, rather than falling back to the scale below. Without the
// window (before it exists) the frame is taken as none.
window_place best_place(int display, SDL_Window* window) {
    window_place place;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return place;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window == nullptr || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    const int room_w = usable.w - left - right, room_h = usable.h - top - bottom;
    while (host_screen_width * (place.scale + 1) <= room_w &&
           host_screen_height * (place.scale + 1) <= room_h) {
        ++place.scale;
    }
    int width = host_screen_width * place.scale;
    int height = host_screen_height * place.scale;
    const bool next_fits_unframed = host_screen_width * (place.scale + 1) <= usable.w &&
                                    host_screen_height * (place.scale + 1) <= usable.h;
    if (next_fits_unframed && chosen_picture_scale() == picture_scale::sharp) {
        const int quarters = std::min(room_w / 4, room_h / 3); // a whole 4:3 size
        width = std::max(width, 4 * quarters);
        height = std::max(height, 3 * quarters);
    }
    place.rect = {usable.x + left + std::max(0, room_w - width) / 2,
                  usable.y + top + std::max(0, room_h - height) / 2, width, height};
    return place;
}

} // namespace

// A window destroyed from outside is only forgotten: tearing down what refers to it would end
// in X errors that SDL, while it shuts the display connection, leaves to Xlib's fatal handler.
void close_window() {
    const bool lost = window_lost();
    x_present_close(lost);
    forget_window();
    if (!lost && screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    if (!lost && screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
    if (!lost && screen.window != nullptr) SDL_DestroyWindow(screen.window);
    screen.texture = nullptr;
    screen.renderer = nullptr;
    screen.window = nullptr;
    screen.keeps_drawing = false;
    screen.whole_window_due = true;
    if (!lost && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// With no display SDL falls back on drivers that show nothing (offscreen, dummy); a player would
// then have a game without a window. Those count only when asked for by name.
bool start_video(std::string* message) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        *message = SDL_GetError();
        return false;
    }
    std::string errors; // each driver's, for the player
    // The program thread waits for the answer meanwhile, so nothing of its own is hidden.
    const quiet_stderr quiet;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        errors += (errors.empty() ? "" : ", ") + std::string(SDL_GetError());
    }
    *message = errors;
    return false;
}

// ---- the renderer, only when one is asked for ----

bool renderer_asked() {
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return asked != nullptr && *asked != '\0';
}

// The renderer named in SDL_RENDER_DRIVER, with vsync where it has it.
SDL_Renderer* create_renderer(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) return nullptr;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr) {
        log_timing((std::string("renderer ") + info.name +
                    ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? " vsync" : ""))
                       .c_str());
    }
    screen.keeps_drawing = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    return renderer;
}

// What the player is told when no display could be opened: the displays that the environment
// names (those SDL tried) or that it names none, SDL's own word, and what to do.
std::string no_display_message(const std::string& sdl_error) {
    const char* x_display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    const bool x_named = x_display != nullptr && *x_display != '\0';
    const bool wayland_named = wayland_display != nullptr && *wayland_display != '\0';
    std::string message = "tumbo: ";
    if (x_named) message += std::string("cannot open display \"") + x_display + "\"";
    if (wayland_named) {
        message += std::string(x_named ? " nor" : "cannot open") + " Wayland display \"" +
                   wayland_display + "\"";
    }
    if (!x_named && !wayland_named)
        message += "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    if (!sdl_error.empty()) message += " (SDL: " + sdl_error + ")";
    message += x_named || wayland_named
                   ? ".\nIs the display running, and may this user open it? Start the game from a"
                     " desktop session, or set DISPLAY (X11) or WAYLAND_DISPLAY to a display"
                     " that runs"
                   : ".\nStart the game from a desktop session, or set DISPLAY (X11) or"
                     " WAYLAND_DISPLAY to a running display";
    return message + "; without any display, tumbo-headless plays the game from a script"
                     " (man 6 tumbo-headless).";
}

bool create_texture() {
    screen.texture =
        SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                          host_screen_width, host_screen_height);
    if (screen.texture == nullptr) return false;
    SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
    return true;
}

} // namespace

bool open_window(std::string* message) {
    auto fail = [message] {
        *message = SDL_GetError();
        if (message->empty()) *message = "cannot open the window";
        close_window();
        return false;
    };
    prepare_x_errors();
    if (!start_video(message)) {
        *message = no_display_message(*message);
        return false;
    }
    const window_place first = best_place(0, nullptr);
    const bool with_renderer = renderer_asked();
    // An OpenGL renderer would otherwise replace the window with a new one, which a player sees
    // flash and which tools that found the first one lose.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool for_opengl = with_renderer && std::strncmp(asked, "opengl", 6) == 0;
    if (!with_renderer && SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
        // Otherwise SDL may back the window's surface with a texture of a GPU renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    const Uint32 flags =
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (for_opengl ? SDL_WINDOW_OPENGL : 0);
    screen.window = SDL_CreateWindow(window_title, first.rect.x, first.rect.y, first.rect.w,
                                     first.rect.h, flags);
    if (screen.window == nullptr) return fail();
    log_timing("window"); // SDL has waited for the window to be mapped
    set_window_icon(screen.window);
    // Below the game's own size the digits of the clock would lose rows.
    SDL_SetWindowMinimumSize(screen.window, host_screen_width, host_screen_height);
    SDL_PumpEvents(); // the window manager may now tell its decorations
    const window_place second = best_place(SDL_GetWindowDisplayIndex(screen.window), screen.window);
    if (second.rect.w < first.rect.w) { // the frame leaves no room for the first choice
        SDL_SetWindowSize(screen.window, second.rect.w, second.rect.h);
        SDL_SetWindowPosition(screen.window, second.rect.x, second.rect.y);
    }
    screen.whole_window_due = true;
    if (with_renderer) {
        screen.renderer = create_renderer(screen.window);
        if (screen.renderer == nullptr || !create_texture()) return fail();
    }
    watch_window_loss(screen.window);
    if (!with_renderer) {
        screen.keeps_drawing = true;
        const char* way = "window surface";
        x_present_open(screen.window, chosen_picture_scale(), &way);
        log_timing((std::string("renderer none, ") + way).c_str());
    }
    SDL_StartTextInput();
    return true;
}

// With no window manager nobody carries out SDL's full screen, so the window is placed over the
// display here, and given back its place afterwards. Leaving full screen, SDL takes the window's
// size from the window manager's answer; without one there is none, and SDL would go on drawing
// for the full screen's size, the picture shifted in the window until it is resized; so the
// size the window had before is given back to SDL, which the window manager, where there is
// one, restores anyway.
void toggle_fullscreen() {
    static SDL_Rect windowed{};
    static bool windowed_known_to_x = false;
    const bool full = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    const bool unmanaged = x_without_window_manager();
    if (!full) {
        SDL_GetWindowSize(screen.window, &windowed.w, &windowed.h);
        SDL_Rect place{};
        windowed_known_to_x = unmanaged && x_window_place(&place);
        if (windowed_known_to_x) windowed = place;
    }
    SDL_SetWindowFullscreen(screen.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    screen.whole_window_due = true;
    const bool now_full = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_Rect display{};
    if (now_full && unmanaged &&
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(screen.window), &display) == 0) {
        x_place_window(display);
    }
    if (full && !now_full && windowed.w > 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(screen.window, &w, &h);
        if (w != windowed.w || h != windowed.h) {
            SDL_SetWindowSize(screen.window, windowed.w, windowed.h);
        }
        if (windowed_known_to_x) x_place_window(windowed);
    }
    log_timing(now_full ? "fullscreen" : "windowed");
}

void window_pixel_size(int* width, int* height) {
    *width = host_screen_width;
    *height = host_screen_height;
    if (screen.renderer != nullptr) {
        SDL_GetRendererOutputSize(screen.renderer, width, height);
    } else {
        SDL_GetWindowSizeInPixels(screen.window, width, height);
    }
}
