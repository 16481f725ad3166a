// The host for players: a real window, keyboard, speaker and wall clock.
//
// Two threads share the work. The main thread owns SDL: it opens and closes the window when
// the program asks, turns SDL events into keys and quit requests, and presents frames with
// vsync. The program runs on its own thread and never touches SDL. At each of its waits (key
// read, poll, delay) it publishes the screen, when it has changed, as a copy of framebuffer
// and DAC, so presenting never stretches the program's own waits. A third thread waits for
// SIGINT and SIGTERM.
#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "host/frame_convert.h"
#include "host/host.h"
#include "host/key_buffer.h"
#include "host/sdl/audio.h"
#include "host/sdl/keyboard.h"
#include "host/sdl/quiet.h"
#include "host/sdl/x11.h"

namespace {

using steady = std::chrono::steady_clock;

constexpr const char* window_title = "Tumbo";
constexpr int dac_bytes = 256 * 3;
// The main thread looks at its mailbox at least this often even when no event wakes it.
constexpr int event_wait_ms = 250;

// What the program thread asks of the main thread.
enum class request { none, open_display, close_display, exit };

// The state below is never destroyed: whatever ends the process (an exit from a library's error
// handler included) must not wait for a condition variable that a parked thread still holds.

// Everything the threads share, under one mutex.
struct shared_state {
    std::mutex mutex;
    std::condition_variable program_wake; // keys, quit requests, replies
    std::condition_variable main_wake;    // requests while no window is open
    key_buffer keys;
    bool quit_requested = false;
    request pending = request::none;
    bool reply_ready = false;
    int open_result = 0;
    std::string open_message;
    int exit_status = 0;
    bool window_open = false; // the main thread then waits in SDL_WaitEvent
};
shared_state& shared = *new shared_state;

// The published frame: the program thread writes it at a wait, the main thread presents it.
struct published_frame {
    std::mutex mutex;
    std::array<std::uint8_t, frame_pixel_count> pixels{};
    std::array<std::uint8_t, dac_bytes> dac{};
    bool fresh = false;
};
published_frame& published = *new published_frame;
std::atomic<bool> frame_wake_sent{false};

// The program thread's own view.
struct program_side {
    host_frame source{};
    bool display_open = false;
    bool have_published = false;
    std::uint32_t published_generation = 0;
    host_quit_handler quit_handler = nullptr;
    bool quitting = false;
    steady::time_point last_deadline{};
};
program_side& program = *new program_side;

std::thread::id main_thread_id;
int (*the_program)() = nullptr;
Uint32 wake_event_type = 0;

// The main thread's window and its timing log.
struct window_side {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::array<std::uint32_t, frame_pixel_count> rgb{};
    // The frame in the texture, as indices and DAC, to find the rows a new frame changes.
    std::array<std::uint8_t, frame_pixel_count> shown_pixels{};
    std::array<std::uint8_t, dac_bytes> shown_dac{};
    bool has_picture = false;
    // SDL's software renderer keeps what it drew from one present to the next, so a frame that
    // changes a few rows (the clock) needs only those drawn again; the other renderers, and
    // any window that was exposed, resized or newly made, get the whole window.
    bool keeps_drawing = false;
    bool whole_window_due = true;
    int changed_first = host_screen_height, changed_last = -1; // rows since the last present
    std::FILE* timing_log = nullptr;
    steady::time_point started = steady::now();
};
window_side& screen = *new window_side;

// ---- timing log (main thread only) ----

void log_timing(const char* what, int a = -1, int b = -1) {
    if (screen.timing_log == nullptr) return;
    const double ms =
        std::chrono::duration<double, std::milli>(steady::now() - screen.started).count();
    std::fprintf(screen.timing_log, "%.3f %s", ms, what);
    if (a >= 0) std::fprintf(screen.timing_log, " %d", a);
    if (b >= 0) std::fprintf(screen.timing_log, " %d", b);
    std::fputc('\n', screen.timing_log);
    std::fflush(screen.timing_log);
}

// ---- waking the main thread ----

void wake_main_locked() {
    shared.main_wake.notify_all();
    if (shared.window_open) {
        SDL_Event event{};
        event.type = wake_event_type;
        SDL_PushEvent(&event);
    }
}

// Hands a request to the main thread and waits for it to be done.
void ask_main(request what) {
    std::unique_lock lock(shared.mutex);
    shared.pending = what;
    shared.reply_ready = false;
    wake_main_locked();
    shared.program_wake.wait(lock, [] { return shared.reply_ready; });
}

// ---- the program thread's waits ----

void publish_frame() {
    if (!program.display_open || program.source.generation == nullptr) return;
    const std::uint32_t generation = *program.source.generation;
    if (program.have_published && generation == program.published_generation) return;
    {
        std::lock_guard lock(published.mutex);
        std::memcpy(published.pixels.data(), program.source.pixels, frame_pixel_count);
        std::memcpy(published.dac.data(), program.source.dac, dac_bytes);
        published.fresh = true;
    }
    program.have_published = true;
    program.published_generation = generation;
    if (!frame_wake_sent.exchange(true)) {
        std::lock_guard lock(shared.mutex);
        wake_main_locked();
    }
}

bool quit_due_locked() {
    return shared.quit_requested && !program.quitting;
}

// A quit from outside ends the program here, at a wait, through the program's own handler.
void quit_if_requested() {
    {
        std::lock_guard lock(shared.mutex);
        if (!quit_due_locked()) return;
    }
    program.quitting = true;
    if (program.quit_handler != nullptr) program.quit_handler();
    host_exit(0);
}

// Every wait begins here: the quit request first, then the screen as it stands.
void begin_wait() {
    quit_if_requested();
    publish_frame();
}

// ---- the main thread: window ----

struct window_place {
    int scale = 1;
    SDL_Rect rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, host_screen_width,
                  host_screen_height};
};

// The largest whole-number scale whose window, decorations included, fits the display's usable
// area, centred there. Without the window (before it exists) the decorations are taken as none.
window_place best_place(int display, SDL_Window* window) {
    window_place place;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return place;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window == nullptr || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    while (host_screen_width * (place.scale + 1) + left + right <= usable.w &&
           host_screen_height * (place.scale + 1) + top + bottom <= usable.h) {
        ++place.scale;
    }
    const int width = host_screen_width * place.scale;
    const int height = host_screen_height * place.scale;
    place.rect = {usable.x + left + std::max(0, usable.w - width - left - right) / 2,
                  usable.y + top + std::max(0, usable.h - height - top - bottom) / 2, width,
                  height};
    return place;
}

// A window destroyed from outside is only forgotten: tearing down what refers to it would end
// in X errors that SDL, while it shuts the display connection, leaves to Xlib's fatal handler.
void close_window() {
    const bool lost = window_lost();
    if (!lost && screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    if (!lost && screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
    if (!lost && screen.window != nullptr) SDL_DestroyWindow(screen.window);
    screen.texture = nullptr;
    screen.renderer = nullptr;
    screen.window = nullptr;
    screen.has_picture = false;
    screen.keeps_drawing = false;
    screen.whole_window_due = true;
    if (!lost && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// With no display SDL falls back on drivers that show nothing (offscreen, dummy); a player would
// then have a game without a window. Those count only when asked for by name.
bool start_video(std::string* message) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        *message = SDL_GetError();
        return false;
    }
    std::string first_error;
    // The program thread waits for the answer meanwhile, so nothing of its own is hidden.
    const quiet_stderr quiet;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (first_error.empty()) first_error = SDL_GetError();
    }
    *message = first_error;
    return false;
}

// ---- the main thread: choosing a renderer ----

// The GL_RENDERER string of the renderer's current OpenGL context, or "" for a renderer
// without one.
std::string gl_renderer_name(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return "";
    if (std::strncmp(info.name, "opengl", 6) != 0) return "";
    if (SDL_GL_GetCurrentContext() == nullptr) return "";
    using get_string = const unsigned char* (*)(unsigned);
    constexpr unsigned gl_renderer = 0x1F01;
    auto* query = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    if (query == nullptr) return "";
    const unsigned char* name = query(gl_renderer);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's rasterisers that run on the CPU: llvmpipe, softpipe and the old swrast.
bool names_software_rasteriser(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (name.find(soft) != std::string::npos) return true;
    }
    return false;
}

// The GPU's renderer with vsync where there is a GPU. An OpenGL that rasterises on the CPU
// (a machine or X server without a GPU) costs several times what SDL's own software renderer
// does for the same picture, so that one is used instead, drawing straight into the window's
// own framebuffer rather than through a GL texture. A renderer the user names in
// SDL_RENDER_DRIVER is always kept.
SDL_Renderer* create_renderer(SDL_Window* window) {
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool user_chose = chosen != nullptr && *chosen != '\0';
    if (renderer != nullptr && !user_chose) {
        const std::string gl = gl_renderer_name(renderer);
        if (names_software_rasteriser(gl)) {
            SDL_DestroyRenderer(renderer);
            if (SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            }
            renderer =
                SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
            log_timing(("renderer software instead of OpenGL on " + gl).c_str());
        }
    }
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) { // the slow OpenGL is better than no picture
        renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (renderer != nullptr) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr) {
            log_timing((std::string("renderer ") + info.name +
                        ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? " vsync" : ""))
                           .c_str());
        }
    }
    return renderer;
}

// Returns SDL's message when the window cannot be had.
bool open_window(std::string* message) {
    auto fail = [message] {
        *message = SDL_GetError();
        if (message->empty()) *message = "cannot open the window";
        close_window();
        return false;
    };
    if (!start_video(message)) {
        if (message->empty()) *message = "No display to open the window on";
        return false;
    }
    const window_place first = best_place(0, nullptr);
    // Made for OpenGL from the start where there is one: an OpenGL renderer would otherwise
    // replace the window with a new one, which a player sees flash and which tools that found
    // the first one lose.
    constexpr Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    screen.window = SDL_CreateWindow(window_title, first.rect.x, first.rect.y, first.rect.w,
                                     first.rect.h, flags | SDL_WINDOW_OPENGL);
    if (screen.window == nullptr) {
        screen.window = SDL_CreateWindow(window_title, first.rect.x, first.rect.y, first.rect.w,
                                         first.rect.h, flags);
    }
    if (screen.window == nullptr) return fail();
    SDL_PumpEvents(); // the window manager may now tell its decorations
    const window_place second = best_place(SDL_GetWindowDisplayIndex(screen.window), screen.window);
    if (second.scale < first.scale) { // the decorations leave no room for the first choice
        SDL_SetWindowSize(screen.window, second.rect.w, second.rect.h);
        SDL_SetWindowPosition(screen.window, second.rect.x, second.rect.y);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    screen.renderer = create_renderer(screen.window);
    if (screen.renderer == nullptr) return fail();
    SDL_RendererInfo info{};
    screen.keeps_drawing = SDL_GetRendererInfo(screen.renderer, &info) == 0 &&
                           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    screen.whole_window_due = true;
    screen.texture =
        SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                          host_screen_width, host_screen_height);
    if (screen.texture == nullptr) return fail();
    SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
    watch_window_loss(screen.window);
    SDL_StartTextInput();
    return true;
}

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

// The rows from `first` to `last` of the frame in the texture, through the DAC.
void convert_rows(int first, int last) {
    rows_to_xrgb8888(screen.shown_pixels.data(), screen.shown_dac.data(), first, last,
                     screen.rgb.data());
}

// Takes the newest published frame, if there is one, into the texture: only the rows it
// changes (the clock's digits, a moving disc), or all of them when the DAC changed.
bool take_frame() {
    frame_wake_sent.store(false);
    int first = 0, last = host_screen_height - 1;
    {
        std::lock_guard lock(published.mutex);
        if (!published.fresh) return false;
        published.fresh = false;
        const bool same_dac = screen.has_picture && published.dac == screen.shown_dac;
        if (same_dac) {
            const auto row_differs = [](int y) {
                const std::size_t at = static_cast<std::size_t>(y) * host_screen_width;
                return std::memcmp(published.pixels.data() + at, screen.shown_pixels.data() + at,
                                   host_screen_width) != 0;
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
        std::memcpy(screen.shown_pixels.data() + at, published.pixels.data() + at, bytes);
        screen.shown_dac = published.dac;
    }
    convert_rows(first, last);
    const SDL_Rect rows{0, first, host_screen_width, last - first + 1};
    SDL_UpdateTexture(screen.texture, &rows, screen.rgb.data() + first * host_screen_width,
                      host_screen_width * static_cast<int>(sizeof(std::uint32_t)));
    screen.has_picture = true;
    screen.changed_first = std::min(screen.changed_first, first);
    screen.changed_last = std::max(screen.changed_last, last);
    return true;
}

void toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(screen.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    screen.whole_window_due = true;
    const bool now_full = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    log_timing(now_full ? "fullscreen" : "windowed");
}

// ---- the main thread: keys and quit requests ----

void request_quit() {
    std::lock_guard lock(shared.mutex);
    shared.quit_requested = true;
    shared.program_wake.notify_all();
}

void deliver_key(host_key key) {
    bool kept = false;
    {
        std::lock_guard lock(shared.mutex);
        kept = key_buffer_push(shared.keys, key);
        if (kept) shared.program_wake.notify_all();
    }
    const int code = key.extended ? 0 : key.code;
    const int scan = key.extended ? key.scan : -1;
    log_timing(kept ? "key" : "dropped", code, scan);
}

// Returns true when the window needs presenting again.
bool handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        request_quit();
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
        return event.window.event == SDL_WINDOWEVENT_EXPOSED ||
               event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               event.window.event == SDL_WINDOWEVENT_RESTORED;
    case SDL_KEYDOWN: {
        const SDL_Keysym& keysym = event.key.keysym;
        const bool enter =
            keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER;
        if (enter && (keysym.mod & KMOD_ALT) != 0) {
            if (event.key.repeat == 0) toggle_fullscreen();
            return false;
        }
        host_key key{};
        if (key_from_keysym(keysym, &key)) deliver_key(key);
        return false;
    }
    case SDL_SYSWMEVENT:
        if (is_window_loss(event)) request_quit();
        return false;
    case SDL_TEXTINPUT:
        keys_from_text(event.text.text, deliver_key);
        return false;
    default:
        return false;
    }
}

// ---- the main thread: requests ----

[[noreturn]] void end_process(int status) {
    speaker_tone(0);
    speaker_close();
    close_window();
    if (!window_lost()) SDL_Quit();
    std::fflush(nullptr); // every output stream, as exit would
    if (screen.timing_log != nullptr) std::fclose(screen.timing_log);
    // The program thread may still be parked in a wait; nothing of the process is torn down
    // behind it.
    std::_Exit(status);
}

// Carries out a waiting request, if there is one.
void serve_request() {
    request what = request::none;
    int status = 0;
    {
        std::lock_guard lock(shared.mutex);
        what = shared.pending;
        status = shared.exit_status;
        shared.pending = request::none;
    }
    if (what == request::none) return;
    if (what == request::exit) end_process(status);

    int result = 0;
    std::string message;
    if (what == request::open_display && screen.window == nullptr) {
        result = open_window(&message) ? 0 : 1;
        if (result == 0) present();
    } else if (what == request::close_display) {
        close_window();
    }
    std::lock_guard lock(shared.mutex);
    shared.window_open = screen.window != nullptr;
    shared.open_result = result;
    shared.open_message = message;
    shared.reply_ready = true;
    shared.program_wake.notify_all();
}

void wait_without_window() {
    std::unique_lock lock(shared.mutex);
    shared.main_wake.wait(lock, [] { return shared.pending != request::none; });
}

void run_window_events() {
    SDL_Event event{};
    bool again = false;
    if (SDL_WaitEventTimeout(&event, event_wait_ms) != 0) {
        again = handle_event(event);
        while (SDL_PollEvent(&event) != 0) again = handle_event(event) || again;
    }
    if (again) screen.whole_window_due = true; // exposed, resized or restored
    if (window_lost()) request_quit();         // also when only a failed request told of the loss
    if (take_frame()) again = true;
    if (again) present();
}

// ---- threads ----

void block_quit_signals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, set, nullptr);
}

// A second signal while the first still waits for the program ends the process at once.
void watch_signals(sigset_t set) {
    for (;;) {
        int signal_number = 0;
        if (sigwait(&set, &signal_number) != 0) continue;
        bool again = false;
        {
            std::lock_guard lock(shared.mutex);
            again = shared.quit_requested;
            shared.quit_requested = true;
            shared.program_wake.notify_all();
        }
        if (again) std::_Exit(128 + signal_number);
    }
}

// Named so that a measurement can tell the program's own CPU time from presenting.
void run_program() {
    pthread_setname_np(pthread_self(), "tumbo-program");
    prctl(PR_SET_TIMERSLACK, 1UL); // waits end on time, not up to 50 us late
    host_exit(the_program());
}

} // namespace

void sdl_host_run(int (*program)()) {
    main_thread_id = std::this_thread::get_id();
    the_program = program;
    sigset_t quit_signals;
    block_quit_signals(&quit_signals); // every thread started from here on inherits the mask
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (const char* file = std::getenv("TUMBO_TIMING_LOG"); file != nullptr && *file != '\0') {
        screen.timing_log = std::fopen(file, "w");
    }
    SDL_Init(SDL_INIT_EVENTS);
    wake_event_type = SDL_RegisterEvents(1);
    speaker_open();

    std::thread(watch_signals, quit_signals).detach();
    std::thread(run_program).detach();
    for (;;) {
        if (screen.window == nullptr) {
            wait_without_window();
        } else {
            run_window_events();
        }
        serve_request();
    }
}

// ---- the host interface, called on the program thread ----

int host_open_display(const host_frame& frame, const char** message) {
    program.source = frame;
    if (program.display_open) return 0;
    ask_main(request::open_display);
    std::lock_guard lock(shared.mutex);
    if (shared.open_result != 0) {
        *message = shared.open_message.c_str();
        return shared.open_result;
    }
    program.display_open = true;
    program.have_published = false;
    return 0;
}

void host_close_display() {
    if (!program.display_open) return;
    program.display_open = false;
    ask_main(request::close_display);
}

bool host_poll_key(host_key* key, bool may_wait) {
    begin_wait();
    std::unique_lock lock(shared.mutex);
    if (!key_buffer_peek(shared.keys, key) && may_wait) {
        shared.program_wake.wait_for(lock, std::chrono::milliseconds(1),
                                     [] { return shared.keys.count > 0 || quit_due_locked(); });
    }
    const bool found = key_buffer_peek(shared.keys, key);
    lock.unlock();
    quit_if_requested();
    return found;
}

host_key host_wait_key() {
    begin_wait();
    std::unique_lock lock(shared.mutex);
    shared.program_wake.wait(lock, [] { return shared.keys.count > 0 || quit_due_locked(); });
    if (shared.keys.count == 0) { // a quit, which never comes back here
        lock.unlock();
        quit_if_requested();
        lock.lock();
    }
    host_key key{};
    key_buffer_pop(shared.keys, &key);
    return key;
}

// A delay that follows the previous one almost at once (a fade, a paced loop) runs from that
// one's deadline rather than from now, so a chain of short delays does not add up the wake-up
// lateness of each.
void host_delay(unsigned ms) {
    constexpr auto chain_gap = std::chrono::milliseconds(1);
    const steady::time_point now = steady::now();
    const bool chained = now >= program.last_deadline && now - program.last_deadline < chain_gap;
    const steady::time_point deadline =
        (chained ? program.last_deadline : now) + std::chrono::milliseconds(ms);
    program.last_deadline = deadline;
    begin_wait();
    std::unique_lock lock(shared.mutex);
    shared.program_wake.wait_until(lock, deadline, [] { return quit_due_locked(); });
    lock.unlock();
    quit_if_requested();
}

host_time host_time_of_day() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count();
    const int hundredths = static_cast<int>(std::clamp<long long>(ms / 10, 0, 99));
    return host_time{local.tm_hour, local.tm_min, local.tm_sec, hundredths};
}

void host_sound_on(unsigned hz) {
    speaker_tone(hz);
}
void host_sound_off() {
    speaker_tone(0);
}

void host_write_text(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void host_exit(int status) {
    if (std::this_thread::get_id() == main_thread_id) end_process(status);
    std::unique_lock lock(shared.mutex);
    shared.pending = request::exit;
    shared.exit_status = status;
    wake_main_locked();
    // The main thread ends the process; this thread only waits for that.
    for (;;) shared.program_wake.wait(lock);
}

void host_set_quit_handler(host_quit_handler handler) {
    program.quit_handler = handler;
}

// The window offers the same keyboard on every screen, so the hint changes nothing yet.
void host_set_screen_context(const host_screen_context&) {}
