// Console, sound and clock services over the host: the two-step key protocol, the speaker,
// the time of day, the heap with its test switch, text output and the end of the program.
#include "console/console.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/files.h"
#include "host/host.h"

namespace dos {
namespace {

// The scan code of an extended key whose 0 getch has already handed out.
int pending_scan = -1;
bool sound_is_on = false;
int allocations_left = -1; // negative: allocations never fail
// A poll that finds no key may wait a moment only in a tight polling loop: a loop that delays
// (or reads a key) between its polls is paced by that alone.
bool paced_since_poll = false;
quit_handler on_quit = nullptr;
quit_handler before_quit = nullptr;
std::string picture_dir;
std::string score_dir;
language spoken = language::slovak;
constexpr const char* english_pictures = "en/";
constexpr const char* score_file_name = "tumbo.tab";
std::vector<std::string> reported_files; // a handful of names at most

const std::string& dir_of(const char* name) {
    return std::string(name) == score_file_name ? score_dir : picture_dir;
}

// What the host calls at a wait when a quit was requested.
void quit_requested() {
    if (before_quit != nullptr) {
        const quit_handler step = before_quit;
        before_quit = nullptr; // runs once, even if it waits and a second request comes
        step();
    }
    if (on_quit != nullptr) on_quit();
    exit(0);
}

} // namespace

int getch() {
    if (pending_scan >= 0) {
        const int scan = pending_scan;
        pending_scan = -1;
        return scan;
    }
    paced_since_poll = true;
    const host_key key = host_wait_key();
    if (!key.extended) return key.code;
    pending_scan = key.scan;
    return 0;
}

int kbhit() {
    if (pending_scan >= 0) return 1;
    host_key key;
    const bool tight_loop = !paced_since_poll;
    paced_since_poll = false;
    return host_poll_key(&key, tight_loop) ? 1 : 0;
}

int kbhit_within(unsigned ms) {
    if (pending_scan >= 0) return 1;
    paced_since_poll = true; // its rounds end with a delay
    return host_wait_key_for(ms) ? 1 : 0;
}

int kbhit_until(const time_of_day& t) {
    if (pending_scan >= 0) return 1;
    host_key key;
    // Right after a delay or a key read the first poll does not wait, as kbhit's would not.
    if (paced_since_poll && host_poll_key(&key, false)) {
        paced_since_poll = false;
        return 1;
    }
    paced_since_poll = false;
    return host_wait_key_until({t.hour, t.minute, t.second, t.hundredths}) ? 1 : 0;
}

void delay(unsigned ms) {
    paced_since_poll = true;
    host_delay(ms);
}

void sound(unsigned hz) {
    sound_is_on = true;
    host_sound_on(hz);
}

void nosound() {
    sound_is_on = false;
    host_sound_off();
}

time_of_day gettime() {
    const host_time now = host_time_of_day();
    return {static_cast<std::int16_t>(now.hour), static_cast<std::int16_t>(now.minute),
            static_cast<std::int16_t>(now.second), static_cast<std::int16_t>(now.hundredths)};
}

#ifdef TUMBO_FUZZ_BUILD
// Fuzz builds remember the blocks in use: a run the fuzzer ends from outside, in the middle of
// a game, leaves them taken as a process would leave them to the system, and the fuzzer gives
// them back before the next run (test_seam::release_heap_blocks).
static std::array<void*, 32> blocks_in_use{};
static void remember_block(void* block, void* replaced) {
    for (void*& slot : blocks_in_use)
        if (slot == replaced) {
            slot = block;
            return;
        }
}
#endif

void* farcalloc(unsigned long count, unsigned long size) {
    if (allocations_left == 0) return nullptr;
    if (allocations_left > 0) --allocations_left;
    void* block = std::calloc(count, size);
#ifdef TUMBO_FUZZ_BUILD
    if (block != nullptr) remember_block(block, nullptr);
#endif
    return block;
}

void farfree(void* block) {
#ifdef TUMBO_FUZZ_BUILD
    if (block != nullptr) remember_block(nullptr, block);
#endif
    std::free(block);
}

void set_file_places(const char* pictures, const char* scores) {
    picture_dir = pictures != nullptr ? pictures : "";
    score_dir = scores != nullptr ? scores : "";
}

std::string file_path(const char* name) {
    const bool score_file = std::string(name) == score_file_name;
    const std::string& dir = dir_of(name);
    std::string path = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    if (!score_file && spoken == language::english) path += english_pictures;
    return path + name;
}

void set_language(language chosen) {
    spoken = chosen;
}

language current_language() {
    return spoken;
}

const char* say(const words& text) {
    return spoken == language::english ? text.english : text.slovak;
}

void report_unreadable_file(const char* name) {
    for (const std::string& reported : reported_files)
        if (reported == name) return;
    reported_files.emplace_back(name);
    const std::string& dir = dir_of(name);
    const std::string where = dir.empty() ? "the current directory" : dir;
    host_write_notice(
        ("cannot read " + std::string(name) + " in " + where + "; the game goes on without it")
            .c_str());
}

int puts(const char* text) {
    host_write_text(text);
    host_write_text("\n");
    return 0;
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return length;
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    host_write_text(text.c_str());
    return length;
}

void exit(int status) {
    // A tone left on would go on sounding after the program has gone.
    if (sound_is_on) nosound();
    host_exit(status);
}

quit_handler set_before_quit(quit_handler step) {
    const quit_handler previous = before_quit;
    before_quit = step;
    host_set_quit_handler(quit_requested);
    return previous;
}

void screen_context(host_screen screen, const host_key* keys, int key_count, int level) {
    screen_context(screen, keys, key_count, level, nullptr, 0);
}

void screen_context(host_screen screen, const host_key* keys, int key_count, int level,
                    const host_pointer_region* regions, int region_count) {
    host_set_screen_context({screen, keys, key_count, level, regions, region_count});
}

bool gamepad_connected() {
    return host_gamepad_connected();
}

void set_quit_handler(quit_handler handler) {
    on_quit = handler;
    host_set_quit_handler(quit_requested);
}

} // namespace dos

namespace test_seam {

void fail_allocations_after(int successes) {
    dos::allocations_left = successes < 0 ? -1 : successes;
}

#ifdef TUMBO_FUZZ_BUILD
void release_heap_blocks() {
    for (void*& slot : dos::blocks_in_use) {
        std::free(slot);
        slot = nullptr;
    }
}
#endif

void reset_console() {
    dos::pending_scan = -1;
    dos::sound_is_on = false;
    dos::allocations_left = -1;
    dos::paced_since_poll = false;
    dos::on_quit = nullptr;
    dos::picture_dir.clear();
    dos::score_dir.clear();
    dos::reported_files.clear();
    dos::spoken = language::slovak;
    dos::before_quit = nullptr;
    set_file_step_hook(nullptr);
    set_lock_patience(0);
}

} // namespace test_seam
