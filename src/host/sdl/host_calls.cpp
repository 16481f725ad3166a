// The functions of host/host.h for the desktop host, called on the program thread: the clock,
// the keys, the one wait (which first presents the screen when it has changed), the quit
// request, the speaker, the text screen and the end. Presenting goes the X fast path's way on
// this thread itself (x_fast.h), or hands the frame to the main thread for the plain SDL
// present (mailbox.h, present.h).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "host/host.h"
#include "host/sdl/audio.h"
#include "host/sdl/gamepad.h"
#include "host/sdl/mailbox.h"
#include "host/sdl/main_thread.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/x_fast.h"

namespace {

// The program thread's own view of the screen.
struct program_side {
    host_frame source{};
    bool display_open = false;
    bool have_presented = false;
    std::uint32_t presented_generation = 0;
    std::uint32_t presented_pixels_generation = 0;
};
program_side& program = *new program_side;

// Hands a request to the main thread and waits for it to be done.
void ask_main(request what) {
    std::unique_lock lock(shared.mutex);
    shared.pending = what;
    shared.reply_ready = false;
    wake_main_locked();
    shared.program_wake.wait(lock, [] { return shared.reply_ready; });
}

// The plain SDL present's half on this thread: the frame into the handover, and the main
// thread woken when something in it changed.
void hand_over_frame(bool pixels_same) {
    frame_changes changes;
    {
        std::lock_guard lock(handover.mutex);
        take_new_frame(handover.frame, program.source.pixels, program.source.dac, pixels_same,
                       &changes);
        add_changes(handover.pending, changes);
    }
    if (!changes.any()) {
        log_timing("unchanged");
        return;
    }
    std::lock_guard lock(shared.mutex);
    wake_main_locked();
}

// The screen as it stands, when it changed since the last present or the window asks for it
// whole. A fade changes only the DAC: its frames compare no pixels.
void present_frame() {
    if (!program.display_open || program.source.generation == nullptr) return;
    const std::uint32_t generation = *program.source.generation;
    const bool moved = !program.have_presented || generation != program.presented_generation;
    if (!moved && !x_present_redraw_due()) return;
    const std::uint32_t* pixels_generation = program.source.pixels_generation;
    const bool pixels_same = program.have_presented && pixels_generation != nullptr &&
                             *pixels_generation == program.presented_pixels_generation;
    if (x_present_active()) {
        x_present_frame(program.source, pixels_same);
    } else {
        hand_over_frame(pixels_same);
    }
    program.have_presented = true;
    program.presented_generation = generation;
    if (pixels_generation != nullptr) program.presented_pixels_generation = *pixels_generation;
}

// The boot-time clock counts the hours a suspended machine sleeps; the steady clock would not.
std::int64_t boot_time_ns() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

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
    program.have_presented = false;
    return 0;
}

void host_close_display() {
    if (!program.display_open) return;
    program.display_open = false;
    ask_main(request::close_display);
}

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

// Presents the screen as it stands, then sleeps on the program's condition variable, which
// keys, quit requests, replies and the window's wish to be drawn whole wake. The deadline is on
// the boot-time clock and the wait on the steady one: the two go at one pace while the machine
// is awake, and a wait that a suspend stretched ends at once when looked at again.
void host_sleep(std::int64_t deadline_ms, bool for_key) {
    present_frame();
    std::unique_lock lock(shared.mutex);
    const auto ready = [for_key] {
        return (for_key && shared.keys.count > 0) ||
               (shared.quit_requested && !shared.quit_taken) || x_present_redraw_due();
    };
    if (deadline_ms == host_forever) {
        shared.program_wake.wait(lock, ready);
        return;
    }
    const std::int64_t left = deadline_ms * 1'000'000 - boot_time_ns();
    if (left <= 0) return;
    shared.program_wake.wait_for(lock, std::chrono::nanoseconds(left), ready);
}

// Timer slack is a microsecond (see the program thread's start): a wake-up is late by far less
// than this.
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
    if (on_main_thread()) end_process(status);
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
