// Writes the fuzzers' starting corpora: a handful of small files per fuzz target, each one a
// shape the reader in question must survive (and most of them ones it should accept).
//
//   make_seeds DIR    writes DIR/picture_fuzz, DIR/score_table_fuzz, DIR/script_fuzz,
//                     DIR/play_fuzz and DIR/replay_fuzz
//
// The corpora are committed; run this again after changing it and commit what changes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

void put16(bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct bmp_shape {
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    int colours = 256;           // entries in the colour table actually written
    std::size_t keep = SIZE_MAX; // cut the file after this many bytes
    std::int16_t x = 0;          // the reserved header fields, where the picture fuzzer draws
    std::int16_t y = 0;
};

// An uncompressed BMP of the given shape; pixel values run through every index, 250..255
// included, so a reader that lets the interface colours through shows it at once.
bytes make_bmp(const bmp_shape& s) {
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(s.colours);
    const std::int64_t stride = ((static_cast<std::int64_t>(s.width) * s.bits + 31) / 32) * 4;
    const std::int64_t rows = s.height < 0 ? -static_cast<std::int64_t>(s.height) : s.height;
    bytes b(offset + static_cast<std::size_t>(stride * rows), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put16(b, 6, static_cast<std::uint16_t>(s.x));
    put16(b, 8, static_cast<std::uint16_t>(s.y));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(s.width));
    put32(b, 22, static_cast<std::uint32_t>(s.height));
    put16(b, 26, 1);
    put16(b, 28, s.bits);
    put32(b, 30, s.compression);
    put32(b, 46, static_cast<std::uint32_t>(s.colours));
    for (int i = 0; i < s.colours; ++i) {
        b[54 + 4 * i] = static_cast<std::uint8_t>(i);           // blue
        b[54 + 4 * i + 1] = static_cast<std::uint8_t>(255 - i); // green
        b[54 + 4 * i + 2] = static_cast<std::uint8_t>(i * 7);   // red
    }
    for (std::size_t p = offset; p < b.size(); ++p)
        b[p] = static_cast<std::uint8_t>((p - offset) * 13);
    if (s.keep < b.size()) b.resize(s.keep);
    return b;
}

// The score file: 80 records of a 16-byte name and a 10-byte time.
bytes make_score_file(bool with_players) {
    bytes b;
    for (int level = 1; level <= 8; ++level) {
        for (int entry = 0; entry < 10; ++entry) {
            char name[16];
            char time[10];
            std::snprintf(name, sizeof name, "%s", " B R I X");
            for (int i = 9; i < 16; ++i) name[i] = ' ';
            std::snprintf(time, sizeof time, "%s", "9:59:59.9");
            if (with_players && entry < level) {
                std::snprintf(name, sizeof name, "player %d.%d", level, entry);
                std::snprintf(time, sizeof time, "0:0%d:%02d.%d", level, 10 * entry, entry);
            }
            b.insert(b.end(), name, name + 16);
            b.insert(b.end(), time, time + 10);
        }
    }
    return b;
}

void write(const std::filesystem::path& file, const bytes& b) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    write(file, bytes(text.begin(), text.end()));
}

void picture_seeds(const std::filesystem::path& dir) {
    write(dir / "small", make_bmp({16, 8}));
    write(dir / "odd_width", make_bmp({639, 2}));
    write(dir / "wide_rows", make_bmp({700, 1}));
    write(dir / "zero_height", make_bmp({32, 0}));
    write(dir / "negative_height", make_bmp({8, -4}));
    write(dir / "few_colours", make_bmp({12, 6, 8, 0, 16}));
    write(dir / "four_bit", make_bmp({16, 4, 4, 0, 16}));
    write(dir / "true_colour", make_bmp({4, 4, 24, 0, 0}));
    write(dir / "run_length", make_bmp({8, 8, 8, 1}));
    write(dir / "cut_in_pixels", make_bmp({64, 64, 8, 0, 256, 1200}));
    write(dir / "cut_in_colours", make_bmp({8, 8, 8, 0, 256, 300}));
    write(dir / "cut_in_header", make_bmp({8, 8, 8, 0, 256, 20}));
    write(dir / "past_the_corner", make_bmp({24, 16, 8, 0, 256, SIZE_MAX, 630, -5}));
}

void score_seeds(const std::filesystem::path& dir) {
    write(dir / "defaults", make_score_file(false));
    write(dir / "players", make_score_file(true));
    bytes short_file = make_score_file(true);
    short_file.resize(1000);
    write(dir / "short", short_file);
    write(dir / "unterminated", bytes(2080, 'x'));
    write(dir / "empty", bytes{});
}

void script_seeds(const std::filesystem::path& dir) {
    write_text(dir / "journey", "# a whole game at level 1\n"
                                "clock 23:59:58.50\n"
                                "wait 2000\n"
                                "key Esc\n"
                                "wait 3000\n"
                                "key Z\n"
                                "key 1\n"
                                "key S\n"
                                "wait 9000\n"
                                "key Enter\n"
                                "key Right\n"
                                "key Space\n"
                                "wait 2000\n"
                                "type Ann Smith\n"
                                "key Enter\n"
                                "shot table.png\n"
                                "key Enter\n"
                                "key K\n");
    write_text(dir / "every_key", "key Esc\nkey Enter\nkey Space\nkey Backspace\nkey Tab\n"
                                  "key Up\nkey Down\nkey Left\nkey Right\nkey Home\nkey End\n"
                                  "key PgUp\nkey PgDn\nkey Ins\nkey Del\nkey F1\nkey F10\n"
                                  "key F11\nkey F12\nkey code 0\nkey code 255\nkey ~\nkey #\n");
    write_text(dir / "malformed", "wait\nkey\nkey Sx\nkey code 256\nclock 25:00:00.00\n"
                                  "wait -5\nwait 99999999999999999999\nshot\nfrobnicate 3\n");
    write_text(dir / "clock_late", "wait 10\nclock 01:02:03.04\n");
    write_text(dir / "blank_and_comments", "\n# nothing but this\n\n   \ntype  two spaces\n");
}

// Key sequences for the whole-program fuzzer, which starts at the menu: each byte picks a key
// from its table (Esc 0, Enter 1, Left 3, Right 4, p 7, s 9, t 11, z 13, k 15, 1 18, 2 19,
// a 23, Backspace 24) or, from 0xF0 on, waits (0xF0 a quarter second, 0xF3 one second, 0xF7
// two, 0xFF four). A first byte 0xDF asks for the intro before the menu.
void play_seeds(const std::filesystem::path& dir) {
    write(dir / "win_at_level_1", {13, 18, 0xF3, 9, 0xFF, 0xFF, 0xF7, 1,  4,    1, 0xF7, 23,
                                   23, 24, 23,   1, 0xF3, 1,    0xF7, 11, 0xF7, 0, 0xF7, 15});
    write(dir / "pause_and_give_up", {9, 0xFF, 0xFF, 1, 4, 7, 0xF3, 4, 1, 0xF3, 0});
    write(dir / "refused_at_level_2", {13, 19, 9, 0xFF, 0xFF, 0xF7, 1, 4, 1, 3, 1, 4, 1, 0xF3, 0});
    write(dir / "whole_intro",
          {0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 15});
    write(dir / "intro_skipped", {0xDF, 0xF7, 0, 0xF7, 9, 0xFF, 0xFF, 0});
    // From 0xE0, a limit on heap blocks: one block for a game of four discs, then four (the
    // discs' buffers and no pause window).
    write(dir / "no_memory_for_discs", {0xE1, 9, 0xFF, 0xFF});
    // Keys enough to fill the keyboard buffer while games start and end.
    write(dir / "full_buffer", {13, 19, 9, 0, 13, 19, 9, 0,    0xF7, 13, 18,   0xF3,
                                9,  3,  0, 9, 19, 9,  0, 0xF7, 13,   18, 0xF3, 9});
    write(dir / "no_memory_for_pause", {0xE4, 9, 0xFF, 0xFF, 0xF7, 7, 0xF3, 1, 0xF3, 7, 0xF3, 4});
    // The window closed on the name entry, and on the table after it.
    write(dir / "closed_on_name_entry", {13, 18, 0xF3, 9, 0xFF, 0xFF, 0xF7, 1, 4, 1, 0xF7, 23, 23});
    write(dir / "closed_on_the_table",
          {13, 18, 0xF3, 9, 0xFF, 0xFF, 0xF7, 1, 4, 1, 0xF7, 23, 1, 0xF3});
}

// Replays as the game writes them: a two-disc win, a one-disc win with a pause and keys typed
// in the countdown and while the pause ended, the other keys' forms, and a name with escapes.
void replay_seeds(const std::filesystem::path& dir) {
    const std::string header = "tumbo-replay 1\nprogram 1.1.0\n";
    write_text(dir / "two_discs", header + "level 2\ntime 0:00:04.0\nname Anna\nkeys 11\n"
                                           "628T76E30L40E35R42E20R50E30R30E25L30E\nend\n");
    write_text(dir / "pause_and_typed_ahead",
               header + "level 1\ntime 0:00:03.1\nname N O B O D Y\nkeys 9\n"
                        "-E-#113628T176P200S0T-E-L130E11L7E\nend\n");
    write_text(dir / "taps",
               header + "level 1\ntime 0:00:01.4\nname T\nkeys 2\n628T76@24070@242\nend\n");
    write_text(dir / "codes_and_escapes",
               header + "level 1\ntime 0:00:00.7\nname a\\\\b\\x7f c\nkeys 4\n"
                        "628T10#00920@07240@24035@241\nend\n");
    write_text(dir / "given_up",
               header + "level 3\ntime 0:00:00.5\nname X\nkeys 2\n628T30E20X\nend\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::filesystem::path picture = root / "picture_fuzz";
    const std::filesystem::path score = root / "score_table_fuzz";
    const std::filesystem::path script = root / "script_fuzz";
    const std::filesystem::path play = root / "play_fuzz";
    const std::filesystem::path replay = root / "replay_fuzz";
    for (const auto& dir : {picture, score, script, play, replay})
        std::filesystem::create_directories(dir);
    picture_seeds(picture);
    score_seeds(score);
    script_seeds(script);
    play_seeds(play);
    replay_seeds(replay);
    return 0;
}
