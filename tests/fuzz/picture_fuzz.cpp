// The picture reader on arbitrary file contents. Whatever the file holds and wherever it is
// drawn, the reader must not crash, hang or write outside the screen, must answer 0, -1 or -2, and
// must never put one of the six interface colours (250..255) on the screen or into the palette's
// interface entries.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz_dir.h"
#include "host/script/script_host.h"
#include "program_state.h"
#include "screen/graphics.h"
#include "screen/picture.h"

namespace {

const std::string& picture_file() {
    static const std::string file = fuzz_scratch_dir("tumbo-picture-fuzz") + "/picture.tmb";
    return file;
}

void write_file(const std::string& file, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void fail(const char* what) {
    std::fprintf(stderr, "picture_fuzz: %s\n", what);
    std::abort();
}

// The harness's own look at all 307,200 pixels stays out of the coverage instrumentation
// and the sanitizers (its branches tell the fuzzer nothing about the reader, and it reads only
// the screen) and runs as one plain scan.
__attribute__((no_sanitize("coverage", "address", "undefined"))) void check_screen(bool drawn) {
    const std::uint8_t* pixels = screen_pixels();
    const std::uint8_t* end = pixels + screen_width * screen_height;
    std::uint8_t highest = 0;
    for (const std::uint8_t* p = pixels; p < end; ++p) highest = *p > highest ? *p : highest;
    if (highest >= 250) fail("a picture pixel landed in the interface colours 250..255");
    if (!drawn && highest != 0) fail("a refused picture drew on the screen");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fresh_scripted_run();
    scripted_set_end(scripted_end::throwing);
    test_seam::reset_graphics();
    write_file(picture_file(), data, size);

    // Entries 250..255 carry a mark the reader must leave alone.
    std::array<std::uint8_t, 768> palette{};
    palette.fill(0xA5);
    const std::array<std::uint8_t, 768> before = palette;

    // The reader ignores the header's reserved bytes 6..9: they give the place to draw at, so the
    // clipping of pictures that stick out of the screen is fuzzed too (0, 0 in the seeds).
    const auto field = [&](std::size_t at) {
        return static_cast<std::int16_t>(size >= at + 2 ? data[at] | (data[at + 1] << 8) : 0);
    };
    const std::int16_t result =
        zobraz_BMP(picture_file().c_str(), field(6), field(8), palette.data());
    if (result != 0 && result != -1 && result != -2) fail("result other than 0, -1, -2");
    if (std::memcmp(palette.data() + 750, before.data() + 750, 18) != 0)
        fail("the interface entries 250..255 of the palette were changed");
    if (result != 0 && palette != before) fail("a refused picture changed the palette");

    check_screen(result == 0);
    return 0;
}
