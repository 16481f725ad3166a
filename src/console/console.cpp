// Console services over the host: the speaker, the heap with its test switch, where the files
// live, notices for the player, text output and the end of the program. The keys, the waits
// and the clock are in waits.cpp.
#include "console/console.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/files.h"
#include "host/host.h"
#include "host/printable.h"

namespace dos {
namespace {

bool sound_is_on = false;
int allocations_left = -1; // negative: allocations never fail
// The won game whose time the program keeps until the ranking has it (game_won).
std::int16_t won_level = 0;
char won_time[10] = {};
std::string picture_dir;
std::string score_dir;
language spoken = language::slovak;
constexpr const char* english_pictures = "en/";
constexpr const char* score_file_name = "tumbo.tab";
std::vector<std::string> reported_files; // a handful of names at most

const std::string& dir_of(const char* name) {
    return std::string(name) == score_file_name ? score_dir : picture_dir;
}

// Where the pictures of the current language are, as the player would look for them.
std::string directory_of(const char* name) {
    const bool score_file = std::string(name) == score_file_name;
    const std::string& dir = dir_of(name);
    const bool english = !score_file && spoken == language::english;
    if (dir.empty()) return english ? "en/ in the current directory" : "the current directory";
    const std::string base = dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
    return english ? base + "/en" : base;
}

} // namespace

// While a replay is proved nothing reaches the host: no tone, notice, hint or text.
void sound(unsigned hz) {
    sound_is_on = true;
    if (!proving_a_replay()) host_sound_on(hz);
}

void nosound() {
    sound_is_on = false;
    if (!proving_a_replay()) host_sound_off();
}

// The blocks in use are remembered: a game ended from outside (a quit, a replay whose keys run
// out) leaves them taken as a process would leave them to the system, and a caller that goes
// on in the same process gives them back (release_heap_blocks). The program holds at most a
// disc's eight and the pause window's.
namespace {
std::array<void*, 16> blocks_in_use{};
void remember_block(void* block, void* replaced) {
    for (void*& slot : blocks_in_use)
        if (slot == replaced) {
            slot = block;
            return;
        }
}
} // namespace

void* farcalloc(unsigned long count, unsigned long size) {
    if (allocations_left == 0) return nullptr;
    if (allocations_left > 0) --allocations_left;
    void* block = std::calloc(count, size);
    if (block != nullptr) remember_block(block, nullptr);
    return block;
}

void farfree(void* block) {
    if (block != nullptr) remember_block(nullptr, block);
    std::free(block);
}

void release_heap_blocks() {
    for (void*& slot : blocks_in_use) {
        std::free(slot);
        slot = nullptr;
    }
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

std::string where_it_is(const char* name) {
    return std::string(name) + " in " + directory_of(name);
}

void report(const char* text) {
    if (!proving_a_replay()) host_write_notice(printable(text).c_str());
}

void report_unreadable_file(const char* name) {
    for (const std::string& reported : reported_files)
        if (reported == name) return;
    reported_files.emplace_back(name);
    report(("cannot read " + where_it_is(name) + "; the game goes on without it").c_str());
}

int puts(const char* text) {
    if (proving_a_replay()) return 0;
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
    if (!proving_a_replay()) host_write_text(text.c_str());
    return length;
}

void exit(int status) {
    if (proving_a_replay())
        throw replay_diverged{"the game ends the program with status " + std::to_string(status)};
    // A tone left on would go on sounding after the program has gone.
    if (sound_is_on) nosound();
    host_exit(status);
}

void game_won(std::int16_t level, const char* time_text) {
    end_game_record(true, time_text);
    if (proving_a_replay() || watching_a_replay()) return; // a game played back keeps nothing
    won_level = level;
    for (std::size_t i = 0; i < sizeof won_time; ++i) won_time[i] = time_text[i];
    won_time[sizeof won_time - 1] = '\0';
    keep_unsaved_entry(level, won_time, "");
}

bool take_won_game(std::int16_t* level, char* time_text) {
    if (won_level == 0) return false;
    *level = won_level;
    for (std::size_t i = 0; i < sizeof won_time; ++i) time_text[i] = won_time[i];
    won_level = 0;
    return true;
}

namespace {
template <std::size_t N> void copy_field(char (&field)[N], const char* text) {
    std::size_t n = 0;
    for (; n < N - 1 && text[n] != '\0'; ++n) field[n] = text[n];
    for (; n < N; ++n) field[n] = '\0';
}
} // namespace

void keep_unsaved_entry(std::int16_t level, const char* time_text, const char* name,
                        const std::string& replay_file) {
    host_unsaved_entry entry{};
    entry.level = level;
    copy_field(entry.time, time_text);
    copy_field(entry.name, name);
    // A name too long for the field is no name the program gave: the entry goes without it.
    if (replay_file.size() < sizeof entry.replay) copy_field(entry.replay, replay_file.c_str());
    host_keep_unsaved_entry(entry);
}

void unsaved_entry_saved() {
    host_keep_unsaved_entry(host_unsaved_entry{});
}

bool take_unsaved_entry(std::int16_t* level, char* time_text, char* name,
                        std::string* replay_file) {
    host_unsaved_entry entry{};
    if (!host_take_unsaved_entry(&entry) || entry.level < 1 || entry.level > 8) return false;
    entry.time[sizeof entry.time - 1] = '\0';
    entry.name[sizeof entry.name - 1] = '\0';
    entry.replay[sizeof entry.replay - 1] = '\0';
    *replay_file = entry.replay;
    *level = static_cast<std::int16_t>(entry.level);
    for (std::size_t i = 0; i < sizeof entry.time; ++i) time_text[i] = entry.time[i];
    for (std::size_t i = 0; i < sizeof entry.name; ++i) name[i] = entry.name[i];
    return true;
}

void screen_context(host_screen screen, const host_screen_key* keys, int key_count, int level,
                    const host_pointer_region* regions, int region_count) {
    // Watched, the game's screens take the replay's keys, not the host's: the host keeps the
    // watcher's screen until the table waits for the watcher's key.
    if (proving_a_replay() || (watching_a_replay() && screen != host_screen::table)) return;
    host_set_screen_context({screen, keys, key_count, level, regions, region_count});
}

bool gamepad_connected() {
    return !proving_a_replay() && host_gamepad_connected();
}

} // namespace dos

namespace test_seam {

void fail_allocations_after(int successes) {
    dos::allocations_left = successes < 0 ? -1 : successes;
}

void reset_console() {
    dos::reset_clock_and_keys();
    dos::sound_is_on = false;
    dos::allocations_left = -1;
    dos::picture_dir.clear();
    dos::score_dir.clear();
    dos::reported_files.clear();
    dos::spoken = language::slovak;
    dos::won_level = 0;
}

} // namespace test_seam
