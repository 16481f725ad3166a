// What a new frame changes against the frame on the screen, run by run: in each row, the runs of
// eight pixels whose palette indices differ or that hold a colour the DAC changed. Both ways of
// presenting write only those runs and send only their rows (the plain SDL present) or only
// their boxes (the X fast path). Knows nothing of SDL or X.
#pragma once

#include <array>
#include <cstdint>

#include "host/frame_convert.h"
#include "host/host.h"

inline constexpr int run_pixels = 8;
inline constexpr int row_run_count = host_screen_width / run_pixels;

// A set of palette indices, one bit each (index i: bit i % 64 of word i / 64).
using colour_set = std::array<std::uint64_t, 4>;
// A set of one row's runs of eight pixels, one bit each (run r: bit r % 64 of word r / 64).
using row_runs = std::array<std::uint64_t, 2>;
inline constexpr row_runs every_run{~0ull, (1ull << (row_run_count - 64)) - 1};

inline bool has_run(const row_runs& runs, int r) {
    return ((runs[static_cast<std::size_t>(r >> 6)] >> (r & 63)) & 1) != 0;
}
inline bool any_run(const row_runs& runs) {
    return (runs[0] | runs[1]) != 0;
}
// The next stretch of neighbouring runs in `runs` at or after run `from`: true with
// [*begin, *end).
bool next_stretch(const row_runs& runs, int from, int* begin, int* end);

// The frame on the screen as 640 * 480 indices and 256 * 3 six-bit DAC components, with what is
// known of each row's colours. The arrays are filled by the first frame taken, which finds the
// frame not `valid`; until then they are left as they are, so that a way of presenting not in
// use costs no memory.
struct shown_frame {
    std::array<std::uint8_t, frame_pixel_count> pixels;
    std::array<std::uint8_t, host_dac_bytes> dac;
    bool valid = false; // nothing shown yet: the next frame is new everywhere
    std::array<colour_set, host_screen_height> used;
    // For each row, the runs that may hold a colour of runs_for[y] (every_run: nothing known). A
    // fade's next step changes some of the colours its last one did, and looks only there.
    std::array<row_runs, host_screen_height> runs;
    std::array<colour_set, host_screen_height> runs_for;
    // For each run, one index it holds, chosen when the run was last looked at whole among
    // its changed colours as the one likely to go on changing longest (the brightest: a fade
    // down changes a colour until it is black). While that colour changes, the run is due
    // without a look at its pixels; and while every witness of a row's runs[y] changes (the
    // colours of witnesses[y], or more), those runs are due without a look at any of them.
    std::array<std::array<std::uint8_t, row_run_count>, host_screen_height> witness;
    std::array<colour_set, host_screen_height> witnesses;
};

// What to draw again: for each row the runs due, and the rows first..last that have any.
struct frame_changes {
    std::array<row_runs, host_screen_height> due{};
    int first = host_screen_height, last = -1;
    bool dac_changed = false; // the colours must be looked up again
    bool any() const { return first <= last; }
};

// Takes a new frame into `shown` and tells in *changes what differs from the frame shown until
// now. With `pixels_same` the indices are known to be those shown (a fade's step), and only the
// colours are compared.
void take_new_frame(shown_frame& shown, const std::uint8_t* pixels, const std::uint8_t* dac,
                    bool pixels_same, frame_changes* changes);
// Every run of every row: the window is drawn whole.
void mark_whole_frame(frame_changes* changes);
// The runs of `more` added to those of `into`: a frame taken before the one before was drawn.
void add_changes(frame_changes& into, const frame_changes& more);
