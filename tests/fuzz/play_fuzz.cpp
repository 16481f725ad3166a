// The whole program on arbitrary keys: each input byte is one key from a table of the keys that
// matter (and some that should not), a pause of a quarter second or more, or a limit on the heap
// blocks the run may allocate. Menu, difficulty entry, games with pauses and refused moves, name
// entry and the score table are all reached this way, and the intro when the input's first byte
// asks for it (a run starts at the menu otherwise). When the input's keys are used up the window
// is closed, wherever the program is. Whatever the keys, the program must not crash or read or
// write out of bounds, must end only with a status it is meant to end with, and must leave a
// score file of 2080 bytes whose every name and time is terminated within its field.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "fuzz_dir.h"
#include "game/board.h"
#include "host/key_buffer.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"
#include "screen/palette.h"
#include "shell/program.h"
#include "shell/verify.h"

namespace {

// Indexed by the input byte modulo 32 (tools/make_seeds.cpp writes its seeds by these numbers).
constexpr std::array<host_key, 32> keys = {
    plain_key(keycode::esc),
    plain_key(keycode::enter),
    plain_key(keycode::space),
    extended_key(scancode::left),
    extended_key(scancode::right),
    extended_key(scancode::up),
    extended_key(scancode::down),
    plain_key('p'),
    plain_key('P'),
    plain_key('s'),
    plain_key('S'),
    plain_key('t'),
    plain_key('T'),
    plain_key('z'),
    plain_key('Z'),
    plain_key('k'),
    plain_key('K'),
    plain_key('0'),
    plain_key('1'),
    plain_key('2'),
    plain_key('4'),
    plain_key('8'),
    plain_key('9'),
    plain_key('a'),
    plain_key(keycode::backspace),
    plain_key(keycode::tab),
    plain_key(0),
    plain_key(127),
    plain_key(200),
    extended_key(scancode::f1),
    extended_key(scancode::del),
    extended_key(scancode::f12),
};
constexpr std::uint8_t first_pause = 0xF0; // bytes from here on are pauses
// A byte from 0xE0 to 0xEF lets only that many more heap blocks (0..15) be allocated in the run:
// the discs' buffers at a game's set-up and the pause window's buffer then run out of memory.
constexpr std::uint8_t first_memory_limit = 0xE0;

constexpr std::uint8_t intro_wanted = 0xDF; // as the first byte: the run starts with the intro
// The window is closed this long after the last key, so that the key is acted on first.
constexpr std::uint64_t close_after_ms = 10;

// A small stand-in for every picture: 16 x 16 pixels of a grey ramp. The screens' logic is the
// same whatever the picture, and a full-screen picture would cost most of each run.
std::vector<std::uint8_t> small_picture() {
    constexpr int side = 16;
    constexpr std::uint32_t offset = 54 + 256 * 4;
    std::vector<std::uint8_t> b(offset + side * side, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    b[26] = 1;
    b[28] = 8;
    for (int i = 0; i < 256; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = i;
    for (int i = 0; i < side * side; ++i) b[offset + i] = static_cast<std::uint8_t>(i);
    return b;
}

// The program reads its pictures and its score file from the current directory: each run works
// in a directory of its own with the six pictures, and goes back after it, since libFuzzer
// keeps relative paths to its corpus.
const std::string& play_directory() {
    static const std::string& dir = []() -> const std::string& {
        const std::string& name = fuzz_scratch_dir("tumbo-play-fuzz");
        const std::vector<std::uint8_t> picture = small_picture();
        for (const char* file : {"pozadie.tmb", "screen0.tmb", "screen1.tmb", "screen2.tmb",
                                 "screen3.tmb", "napoved.tmb"}) {
            std::FILE* f = std::fopen((name + "/" + file).c_str(), "wb");
            if (!f || std::fwrite(picture.data(), 1, picture.size(), f) != picture.size())
                std::abort();
            std::fclose(f);
        }
        return name;
    }();
    return dir;
}

void fail(const char* what) {
    std::fprintf(stderr, "play_fuzz: %s\n", what);
    std::abort();
}

void check_score_file() {
    std::FILE* f = std::fopen("tumbo.tab", "rb");
    if (!f) return; // never needed in this run
    std::array<char, 2081> bytes{};
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (size != 2080) fail("the score file is not 2080 bytes");
    for (std::size_t record = 0; record < 80; ++record) {
        const char* name = bytes.data() + 26 * record;
        if (!std::memchr(name, 0, 16) || !std::memchr(name + 16, 0, 10))
            fail("a score entry is not terminated within its field");
    }
}

// Every won game's replay proves the time it claims, the one its entry shows.
void check_replays() {
    std::error_code missing;
    for (const auto& item : std::filesystem::directory_iterator("replays", missing)) {
        std::FILE* f = std::fopen(item.path().c_str(), "rb");
        if (!f) fail("a replay cannot be read");
        std::string text;
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            text.append(chunk, got);
        std::fclose(f);
        const replay_verdict verdict = verify_replay(text);
        if (verdict.outcome != replay_outcome::proved) {
            std::fprintf(stderr, "play_fuzz: %s\n%s\n", verdict.reason.c_str(), text.c_str());
            fail("a won game's replay does not prove its time");
        }
    }
}

} // namespace

// The credits at every quit would drown libFuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const inside_dir here(play_directory());
    std::remove("tumbo.tab");
    std::error_code ignored;
    std::filesystem::remove_all("replays", ignored);

    fresh_scripted_run();
    scripted_set_end(scripted_end::throwing);
    scripted_keep_log(false);
    test_seam::reset_graphics();
    rgb_paleta.fill(0);
    test_seam::fail_allocations_after(-1);
    const bool with_intro = size > 0 && data[0] == intro_wanted;
    test_seam::skip_intro(!with_intro);
    std::uint64_t at = 0;
    bool memory_limited = false;
    for (std::size_t i = with_intro ? 1 : 0; i < size; ++i) {
        if (data[i] >= first_pause) {
            at += 250u * (data[i] - first_pause + 1u);
        } else if (data[i] >= first_memory_limit) {
            if (!memory_limited) test_seam::fail_allocations_after(data[i] - first_memory_limit);
            memory_limited = true;
        } else {
            scripted_key_at(at, keys[data[i] % keys.size()]);
        }
    }
    scripted_request_quit_at(at + close_after_ms);

    int status = -1;
    try {
        status = program_main();
    } catch (const scripted_exit& e) {
        status = e.status;
    } catch (const scripted_out_of_keys&) {
        fail("the program waited for a key after the window was closed");
    }
    // What the screen the quit interrupted still held (a game's discs, a pause window).
    dos::release_heap_blocks();
    // The score file's failures (253, 254) cannot happen in a directory where it can always be
    // written, so a quit is the only way out, but for running out of memory at a game's set-up.
    if (status != 0 && !(memory_limited && status == out_of_memory_status)) {
        std::fprintf(stderr, "play_fuzz: the program ended with status %d\n", status);
        std::abort();
    }
    check_score_file();
    test_seam::fail_allocations_after(-1);
    check_replays();
    return 0;
}
