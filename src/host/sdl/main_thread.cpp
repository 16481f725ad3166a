// The main thread (main_thread.h) and the start of the host's other threads. The main thread
// sleeps until something needs it: an X event on the display's socket, a request of the
// program thread on the eventfd (or, on another display, an event in SDL's own wait), a device
// node come or gone. It looks at SDL's events on a clock only while a gamepad is plugged in, and
// once more a moment after events, for what SDL keeps back until it is looked at again.
#include "host/sdl/main_thread.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/host.h"
#include "host/sdl/audio.h"
#include "host/sdl/events.h"
#include "host/sdl/gamepad.h"
#include "host/sdl/mailbox.h"
#include "host/sdl/present.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/signals.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/window.h"
#include "host/sdl/x_fast.h"
#include "host/sdl/x_window.h"

namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// SDL finishes some of what an event means only when it is looked at again (a focus change it
// holds back for 200 ms after a change of display mode), and an event another thread pushes is
// seen by the watcher just before it is queued: the main thread looks again this long after.
constexpr milliseconds look_after_events{250};
constexpr milliseconds look_after_push{10};
// While a gamepad is plugged in, SDL's events are looked at this often (SDL's own wait would
// poll every millisecond).
constexpr milliseconds gamepad_look_interval{8};
// After a device node came or went, SDL is looked at this often for a while: the device manager
// finishes with a node (its permissions, its announcement) a moment after it appears.
constexpr milliseconds hotplug_look_interval{100};
constexpr milliseconds hotplug_looks_for{2000};
// On an X server without the screen-saver extension, SDL holds the saver off by resetting it
// when it is looked at, every 30 s; with the extension its suspension lasts by itself.
constexpr milliseconds screen_saver_interval{30'000};
// SDL's own wait, on displays other than X11, looks at least this often.
constexpr int sdl_wait_ms = 250;

std::thread::id main_thread_id;
int (*the_program)() = nullptr;

// When SDL is to be looked at next though nothing wakes the main thread.
struct look_plan {
    steady::time_point once = steady::time_point::max(); // after events, after a push
    steady::time_point hotplug_until{};
    steady::time_point last{};
    bool screen_saver_resets = false;
};
look_plan looks;
std::atomic<bool> pushed_elsewhere{false};

// ---- the program thread's keys and quit requests ----

void request_quit() {
    std::lock_guard lock(shared.mutex);
    shared.quit_requested = true;
    shared.program_wake.notify_all();
}

void deliver_key(host_key key) {
    bool kept = false;
    {
        std::lock_guard lock(shared.mutex);
        kept = key_buffer_push(shared.keys, key, host_now_ms());
        if (kept) shared.program_wake.notify_all();
    }
    const int code = key.extended ? 0 : key.code;
    const int scan = key.extended ? key.scan : -1;
    log_timing(kept ? "key" : "dropped", code, scan);
}

// A gamepad button means the keys that the screen now waiting takes for it.
void deliver_pad(pad_button button) {
    host_screen_context context{};
    {
        std::lock_guard lock(shared.mutex);
        context = shared.screen;
    }
    host_key keys[2];
    const int count = keys_for_pad_button(context, button, keys);
    for (int k = 0; k < count; ++k) deliver_key(keys[k]);
}

// A running game pauses when the window loses the focus or is minimised, as if p were pressed;
// once, until the program has moved on to another screen.
void pause_on_focus_loss() {
    {
        std::lock_guard lock(shared.mutex);
        if (shared.screen.screen != host_screen::game || shared.paused_for_focus) return;
        shared.paused_for_focus = true;
    }
    deliver_key(plain_key(keycode::pause));
}

// A click on the picture is the key of the screen's pointer region under it, if any (a peg's
// column in a running game). The regions stay valid while their screen is the one here.
void deliver_click(int column) {
    host_key key{};
    {
        std::lock_guard lock(shared.mutex);
        if (!host_pointer_key(shared.screen, column, &key)) return;
    }
    deliver_key(key);
}

// The whole window at the next present: on the program thread where it presents.
void redraw_window() {
    if (!x_present_active()) {
        present_whole_window();
        return;
    }
    x_present_redraw();
    std::lock_guard lock(shared.mutex);
    shared.program_wake.notify_all();
}

void toggle_fullscreen_and_redraw() {
    toggle_fullscreen();
    redraw_window();
}

// What the events mean to this host's threads.
constexpr event_sink to_program{request_quit, deliver_key,         toggle_fullscreen_and_redraw,
                                deliver_pad,  pause_on_focus_loss, deliver_click};

// ---- requests ----

void open_speaker_once() {
    static bool opened = false;
    if (!opened) speaker_open();
    opened = true;
}

void forget_handed_over_frame() {
    std::lock_guard lock(handover.mutex);
    handover.frame.valid = false;
    handover.pending = {};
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
        forget_handed_over_frame();
        result = open_window(&message) ? 0 : 1;
        if (result == 0 && !x_present_active()) { // the fast path drew the window black itself
            std::lock_guard lock(handover.mutex);
            present(handover.frame, handover.pending);
        }
        // The sound device after the window's first frame, so that a slow sound server does
        // not hold up the window; the program waits for this reply meanwhile, and plays
        // nothing before its first screen anyway.
        if (result == 0) open_speaker_once();
        looks.screen_saver_resets = result == 0 && SDL_IsScreenSaverEnabled() == SDL_FALSE &&
                                    !x_display_has_extension("MIT-SCREEN-SAVER");
    } else if (what == request::close_display) {
        close_window();
    }
    std::lock_guard lock(shared.mutex);
    shared.window_open = screen.window != nullptr;
    shared.display_fd = main_wake_fd() >= 0 && shared.window_open ? window_display_fd() : -1;
    shared.open_result = result;
    shared.open_message = message;
    shared.reply_ready = true;
    shared.program_wake.notify_all();
}

void wait_without_window() {
    std::unique_lock lock(shared.mutex);
    shared.main_wake.wait(lock, [] { return shared.pending != request::none; });
}

// ---- the window's events ----

// An event another thread pushes (a virtual gamepad plugged in, an audio device) wakes the main
// thread. Called by SDL on the pushing thread, with SDL's own lock held: nothing here waits.
int SDLCALL note_pushed_event(void*, SDL_Event*) {
    if (std::this_thread::get_id() == main_thread_id) return 0;
    pushed_elsewhere.store(true);
    poke_main();
    return 0;
}

// Milliseconds until SDL needs a look, or -1 when nothing but a wake-up does.
int ms_until_next_look(steady::time_point now) {
    steady::time_point next = looks.once;
    if (any_gamepad()) next = std::min(next, looks.last + gamepad_look_interval);
    if (now < looks.hotplug_until) next = std::min(next, looks.last + hotplug_look_interval);
    if (looks.screen_saver_resets) next = std::min(next, looks.last + screen_saver_interval);
    if (next == steady::time_point::max()) return -1;
    const auto left = std::chrono::ceil<milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

// The next SDL event, if one came, on an X display: see the file's opening.
bool next_event_on_x(int display_fd, SDL_Event* event) {
    const x_wake woke =
        x_wait(display_fd, main_wake_fd(), gamepad_hotplug_fd(), ms_until_next_look(steady::now()));
    const steady::time_point now = steady::now();
    if (woke.extra) {
        gamepad_hotplug_clear();
        looks.hotplug_until = now + hotplug_looks_for;
    }
    const bool pushed = pushed_elsewhere.exchange(false);
    if (pushed) looks.once = std::min(looks.once, now + look_after_push);
    // Woken for a request or a frame handed over alone: SDL has nothing new.
    if (woke.woken && !woke.display && !woke.extra && !pushed) return false;
    if (now >= looks.once) looks.once = steady::time_point::max();
    looks.last = now;
    return SDL_PollEvent(event) != 0;
}

bool next_event(SDL_Event* event) {
    int display_fd = -1;
    {
        std::lock_guard lock(shared.mutex);
        display_fd = shared.display_fd;
    }
    if (display_fd >= 0) return next_event_on_x(display_fd, event);
    const int timeout =
        any_gamepad() ? static_cast<int>(gamepad_look_interval.count()) : sdl_wait_ms;
    return SDL_WaitEventTimeout(event, timeout) != 0;
}

void run_window_events() {
    SDL_Event event{};
    bool redraw = false;
    if (next_event(&event)) {
        redraw = handle_event(event, to_program);
        // The rest of what that look at the display brought, without looking again.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            redraw = handle_event(event, to_program) || redraw;
        }
        looks.once = std::min(looks.once, steady::now() + look_after_events);
    }
    if (window_lost()) request_quit(); // also when only a failed request told of the loss
    if (redraw) redraw_window();       // exposed, resized or restored
    if (x_present_active()) return;
    std::lock_guard lock(handover.mutex);
    if (handover.pending.any() || screen.whole_window_due)
        present(handover.frame, handover.pending);
}

// ---- threads ----

// A signal asks for a quit like a closed window.
void quit_on_signal() {
    request_quit();
}

// Named so that a measurement can tell the program's own CPU time from the rest.
void run_program() {
    pthread_setname_np(pthread_self(), "tumbo-program");
    prctl(PR_SET_TIMERSLACK, 1UL); // waits end on time, not up to 50 us late
    host_exit(the_program());
}

} // namespace

bool on_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

void end_process(int status) {
    speaker_tone(0);
    speaker_close();
    gamepads_stop();
    close_window();
    if (!window_lost()) SDL_Quit();
    std::fflush(nullptr); // every output stream, as exit would
    timing_log_close();
    // The program thread may still be parked in a wait; nothing of the process is torn down
    // behind it.
    std::_Exit(status);
}

void sdl_host_run(int (*program)()) {
    main_thread_id = std::this_thread::get_id();
    the_program = program;
    sigset_t quit_signals;
    block_quit_signals(&quit_signals); // every thread started from here on inherits the mask
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    timing_log_open();
    SDL_Init(SDL_INIT_EVENTS);
    open_main_wake();
    SDL_AddEventWatch(note_pushed_event, nullptr);
    gamepads_start();

    watch_quit_signals(quit_signals, quit_on_signal);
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
