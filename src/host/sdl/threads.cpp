// The host for players: a real window, keyboard, speaker and wall clock, and the threads that
// share the work.
//
// The main thread owns SDL: it opens and closes the window when the program asks (window.h),
// turns SDL events into keys and quit requests (events.h), and presents frames (present.h).
// The program runs on its own thread and never touches SDL. At each of its waits (key read,
// poll, delay) it publishes the screen, when it has changed, as a copy of framebuffer and DAC,
// so presenting never stretches the program's own waits. A third thread waits for SIGINT and
// SIGTERM (signals.h). This file is the mailbox between them and the host functions of
// host/host.h.
#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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
#include "host/sdl/events.h"
#include "host/sdl/gamepad.h"
#include "host/sdl/present.h"
#include "host/sdl/signals.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/window.h"
#include "host/sdl/x11.h"

namespace {

using steady = std::chrono::steady_clock;

// The main thread looks at its mailbox at least this often even when no event wakes it.
constexpr int event_wait_ms = 250;
// How often SDL's events are looked at while a gamepad is plugged in.
constexpr auto gamepad_look_interval = std::chrono::milliseconds(8);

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
    bool quit_taken = false; // the program has seen the request: once is enough
    request pending = request::none;
    bool reply_ready = false;
    int open_result = 0;
    std::string open_message;
    int exit_status = 0;
    bool window_open = false; // the main thread then waits for the window's events
    int display_fd = -1;      // where it waits on the X display's socket: see next_event
    host_screen_context screen{host_screen::none, nullptr, 0};
    bool paused_for_focus = false; // a p sent for this running game already
};
shared_state& shared = *new shared_state;

// The published frame: the program thread writes it at a wait, the main thread presents it.
struct published_frame {
    std::mutex mutex;
    std::array<std::uint8_t, frame_pixel_count> pixels{};
    std::array<std::uint8_t, dac_bytes> dac{};
    bool fresh = false;
    bool pixels_fresh = false; // the pixels changed since the main thread last took them
};
published_frame& published = *new published_frame;
std::atomic<bool> frame_wake_sent{false};

// The program thread's own view.
struct program_side {
    host_frame source{};
    bool display_open = false;
    bool have_published = false;
    std::uint32_t published_generation = 0;
    std::uint32_t published_pixels_generation = 0;
};
program_side& program = *new program_side;

std::thread::id main_thread_id;
int (*the_program)() = nullptr;
Uint32 wake_event_type = 0;
int wake_fd = -1; // an eventfd the main thread waits on beside the X display's socket

// ---- waking the main thread ----

void wake_main_locked() {
    shared.main_wake.notify_all();
    if (!shared.window_open) return;
    if (shared.display_fd >= 0) {
        const std::uint64_t one = 1;
        if (write(wake_fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return;
    }
    SDL_Event event{};
    event.type = wake_event_type;
    SDL_PushEvent(&event);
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
    // A fade changes only the DAC: the pixels published before are still the screen's.
    const std::uint32_t* pixels_generation = program.source.pixels_generation;
    const bool pixels_same = program.have_published && pixels_generation != nullptr &&
                             *pixels_generation == program.published_pixels_generation;
    {
        std::lock_guard lock(published.mutex);
        if (!pixels_same) {
            std::memcpy(published.pixels.data(), program.source.pixels, frame_pixel_count);
            published.pixels_fresh = true;
        }
        std::memcpy(published.dac.data(), program.source.dac, dac_bytes);
        published.fresh = true;
    }
    program.have_published = true;
    program.published_generation = generation;
    if (pixels_generation != nullptr) program.published_pixels_generation = *pixels_generation;
    if (!frame_wake_sent.exchange(true)) {
        std::lock_guard lock(shared.mutex);
        wake_main_locked();
    }
}

// ---- the main thread: frames, keys and quit requests ----

// Takes the newest published frame, if there is one, for the window: only the rows it changes
// (the clock's digits, a moving disc), or all of them when the DAC changed.
bool take_frame() {
    frame_wake_sent.store(false);
    int first = 0, last = 0;
    {
        std::lock_guard lock(published.mutex);
        if (!published.fresh) return false;
        published.fresh = false;
        const bool pixels_fresh = published.pixels_fresh;
        published.pixels_fresh = false;
        if (!take_changed_rows(published.pixels.data(), published.dac.data(), pixels_fresh, &first,
                               &last)) {
            return false;
        }
    }
    show_taken_rows(first, last);
    return true;
}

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

// What the events mean to this host's threads.
constexpr event_sink to_program{request_quit, deliver_key,         toggle_fullscreen,
                                deliver_pad,  pause_on_focus_loss, deliver_click};

// ---- the main thread: requests ----

[[noreturn]] void end_process(int status) {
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

void open_speaker_once() {
    static bool opened = false;
    if (!opened) speaker_open();
    opened = true;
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
        // The sound device after the window's first frame, so that a slow sound server does
        // not hold up the window; the program waits for this reply meanwhile, and plays
        // nothing before its first screen anyway.
        if (result == 0) open_speaker_once();
    } else if (what == request::close_display) {
        close_window();
    }
    std::lock_guard lock(shared.mutex);
    shared.window_open = screen.window != nullptr;
    shared.display_fd = wake_fd >= 0 && shared.window_open ? window_display_fd() : -1;
    shared.open_result = result;
    shared.open_message = message;
    shared.reply_ready = true;
    shared.program_wake.notify_all();
}

void wait_without_window() {
    std::unique_lock lock(shared.mutex);
    shared.main_wake.wait(lock, [] { return shared.pending != request::none; });
}

// On X11 the main thread sleeps in poll on the display's socket and the wake-up eventfd. SDL's
// own wait would have the program thread wake it with an X request sent round through the
// display, a few system calls on both threads for every frame of a fade. Events SDL or Xlib
// hold already (presenting waits for the display's reply, and Xlib reads the events that come
// meanwhile) are taken first, so none is left waiting for the next wake-up; seeing them costs
// no system call. Only a socket with something to read, or event_wait_ms without a look, has
// SDL look at the display (a poll and a read each time); a wake-up by the eventfd alone, a new
// frame, needs none. The look at least every event_wait_ms keeps SDL's own periodic work going
// while frames follow each other (a gamepad plugged in, the screen saver held off).
bool events_held() {
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || x_events_waiting();
}

bool wait_on_display(int display_fd, SDL_Event* event) {
    static steady::time_point last_look;
    const auto look = [event] {
        last_look = steady::now();
        return SDL_PollEvent(event) != 0;
    };
    if (events_held()) return look();
    std::array<pollfd, 2> waits{{{display_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    poll(waits.data(), waits.size(), event_wait_ms);
    const bool woken = (waits[1].revents & POLLIN) != 0;
    if (woken) {
        std::uint64_t wakes = 0; // how many there were does not matter, only that it is cleared
        [[maybe_unused]] const ssize_t taken = read(wake_fd, &wakes, sizeof wakes);
    }
    const bool looked_lately = steady::now() - last_look < std::chrono::milliseconds(event_wait_ms);
    if (woken && waits[0].revents == 0 && !events_held() && looked_lately) return false;
    return look();
}

// The next SDL event, waiting for one up to event_wait_ms. While a joystick is open SDL's own
// wait polls every millisecond, which costs a few per cent of a core in a still menu; then the
// thread waits here instead, looking at SDL's events 125 times a second, and a published frame
// or a request from the program still wakes it at once.
bool next_event(SDL_Event* event) {
    if (!any_gamepad()) {
        int display_fd = -1;
        {
            std::lock_guard lock(shared.mutex);
            display_fd = shared.display_fd;
        }
        if (display_fd < 0) return SDL_WaitEventTimeout(event, event_wait_ms) != 0;
        return wait_on_display(display_fd, event);
    }
    if (SDL_PollEvent(event) != 0) return true;
    {
        std::unique_lock lock(shared.mutex);
        shared.main_wake.wait_for(lock, gamepad_look_interval, [] {
            return shared.pending != request::none || frame_wake_sent.load();
        });
    }
    return SDL_PollEvent(event) != 0;
}

void run_window_events() {
    SDL_Event event{};
    bool again = false;
    if (next_event(&event)) {
        again = handle_event(event, to_program);
        // The rest of what that look at the display brought, without looking again.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            again = handle_event(event, to_program) || again;
        }
    }
    if (again) screen.whole_window_due = true; // exposed, resized or restored
    if (window_lost()) request_quit();         // also when only a failed request told of the loss
    if (take_frame()) again = true;
    if (again) present();
}

// ---- threads ----

// A signal asks for a quit like a closed window.
void quit_on_signal() {
    request_quit();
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
    timing_log_open();
    SDL_Init(SDL_INIT_EVENTS);
    wake_event_type = SDL_RegisterEvents(1);
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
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

namespace {

// The boot-time clock counts the hours a suspended machine sleeps; the steady clock would not.
std::int64_t boot_time_ns() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

std::int64_t host_now_ms() {
    return boot_time_ns() / 1'000'000;
}

std::int64_t host_wall_ms_of_day() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 +
           now.tv_nsec / 1'000'000;
}

bool host_peek_key(host_key* key, std::int64_t* arrived_ms) {
    std::lock_guard lock(shared.mutex);
    return key_buffer_peek(shared.keys, key, arrived_ms);
}

void host_take_key() {
    std::lock_guard lock(shared.mutex);
    host_key key;
    key_buffer_pop(shared.keys, &key);
}

// Publishes the screen as it stands, then sleeps on the program's condition variable, which
// keys, quit requests and replies from the main thread wake. The deadline is on the boot-time
// clock and the wait on the steady one: the two go at one pace while the machine is awake,
// and a wait that a suspend stretched ends at once when looked at again.
void host_sleep(std::int64_t deadline_ms, bool for_key) {
    publish_frame();
    std::unique_lock lock(shared.mutex);
    const auto ready = [for_key] {
        return (for_key && shared.keys.count > 0) || (shared.quit_requested && !shared.quit_taken);
    };
    if (deadline_ms == host_forever) {
        shared.program_wake.wait(lock, ready);
        return;
    }
    const std::int64_t left = deadline_ms * 1'000'000 - boot_time_ns();
    if (left <= 0) return;
    shared.program_wake.wait_for(lock, std::chrono::nanoseconds(left), ready);
}

// Timer slack is a microsecond (see run_program): a wake-up is late by far less than this.
int host_wake_lateness_ms() {
    return 1;
}

bool host_quit_requested() {
    std::lock_guard lock(shared.mutex);
    if (!shared.quit_requested || shared.quit_taken) return false;
    shared.quit_taken = true;
    return true;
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

// Every copy of the program on this machine shares one file system: the file's own lock is all.
void host_lock_shared_files(bool) {}
void host_unlock_shared_files() {}

// The gamepad's mapping and the pause on focus loss follow the screen that waits for keys.
void host_set_screen_context(const host_screen_context& context) {
    {
        std::lock_guard lock(shared.mutex);
        if (context.screen != shared.screen.screen) shared.paused_for_focus = false;
        shared.screen = context;
    }
    log_timing((std::string("screen ") + host_screen_name(context.screen)).c_str()); // for tests
}

bool host_gamepad_connected() {
    return any_gamepad();
}

// Every end of this host's process reaches the program's quit handler, which saves the entry.
void host_keep_unsaved_entry(const host_unsaved_entry&) {}
bool host_take_unsaved_entry(host_unsaved_entry*) {
    return false;
}
