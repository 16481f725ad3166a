// The score file on arbitrary contents: load it, then draw a level's table as the menu shows it
// or rank a new time and type a name as a won game does. Every entry handed out by the load
// must hold a name terminated within 16 bytes and a time terminated within 10, and nothing
// may crash, hang or read past a field, whatever the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz_dir.h"
#include "host/key_buffer.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "scores/ranking.h"
#include "scores/score_file.h"
#include "screen/graphics.h"

namespace {

// A new file each time: truncating the last input's file would make the file system write its
// blocks out at the close, which cost a quarter of each input.
void write_score_file(const std::uint8_t* data, std::size_t size) {
    std::remove("tumbo.tab");
    std::FILE* f = std::fopen("tumbo.tab", "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void check_terminated(TAB_POLOZKA (*table)[10]) {
    for (int level = 0; level < score_levels; ++level) {
        for (int entry = 0; entry < score_entries; ++entry) {
            const TAB_POLOZKA& e = table[level][entry];
            if (!std::memchr(e.name, 0, sizeof e.name) || !std::memchr(e.time, 0, sizeof e.time)) {
                std::fprintf(stderr, "score_table_fuzz: level %d entry %d not terminated\n",
                             level + 1, entry);
                std::abort();
            }
        }
    }
}

// Runs one screen that waits for keys; the keys given end it, and running out of keys or a
// program exit ends it too.
template <typename Screen> void run_screen(const char* keys, Screen screen) {
    fresh_scripted_run();
    scripted_set_end(scripted_end::throwing);
    for (const char* k = keys; *k; ++k)
        scripted_key_at(0, plain_key(static_cast<unsigned char>(*k)));
    try {
        screen();
    } catch (const scripted_out_of_keys&) {
    } catch (const scripted_exit&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const inside_dir here(fuzz_scratch_dir("tumbo-score-fuzz"));
    write_score_file(data, size);
    test_seam::reset_graphics();

    static TAB_POLOZKA table[score_levels][score_entries];
    std::memset(table, 0xEE, sizeof table);
    if (nacitaj_tabulku(table) != 0) return 0;
    check_terminated(table);

    // The first byte picks the level and the screen: the menu's view of that level, or a won
    // game at that level with a time that ranks first.
    const int level = size ? data[0] % score_levels : 0;
    if (size && (data[0] & 0x80) != 0) {
        run_screen("\x1b", [&] { vykresli_tabulku(105, 110, table[level], -1); });
    } else {
        run_screen("fuzz\r\r",
                   [&] { zotried_tabulku(static_cast<std::int16_t>(level + 1), "0:00:00.0"); });
    }

    std::memset(table, 0xEE, sizeof table);
    if (nacitaj_tabulku(table) == 0) check_terminated(table);
    return 0;
}
