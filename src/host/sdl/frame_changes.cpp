// The runs a new frame changes (frame_changes.h): the indices compared eight at a time, the
// colours through each row's set of the indices it holds.
#include "host/sdl/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace {

using row_index = std::size_t;

void set_run(row_runs& runs, int r) {
    runs[static_cast<std::size_t>(r >> 6)] |= 1ull << (r & 63);
}

const std::uint8_t* row_of(const std::uint8_t* pixels, int y) {
    return pixels + static_cast<std::size_t>(y) * host_screen_width;
}

// A row has new indices: what it holds is known again from scratch.
void note_row_colours(shown_frame& shown, int y) {
    colour_set& used = shown.used[static_cast<row_index>(y)];
    used = {};
    for (const std::uint8_t *p = row_of(shown.pixels.data(), y), *end = p + host_screen_width;
         p != end; ++p) {
        used[*p >> 6] |= 1ull << (*p & 63);
    }
    shown.runs[static_cast<row_index>(y)] = every_run;
    shown.runs_for[static_cast<row_index>(y)] = {};
    const std::uint8_t* row = row_of(shown.pixels.data(), y);
    auto& witness = shown.witness[static_cast<row_index>(y)];
    for (std::size_t r = 0; r < witness.size(); ++r) witness[r] = row[r * run_pixels];
    shown.witnesses[static_cast<row_index>(y)] = used; // every witness is one of the row's
}

void add_colour(colour_set& set, std::uint8_t index) {
    set[index >> 6] |= 1ull << (index & 63);
}

// The runs of row y whose indices differ, taking the new row when any does.
row_runs new_index_runs(shown_frame& shown, const std::uint8_t* pixels, int y) {
    std::uint8_t* old_row = shown.pixels.data() + static_cast<std::size_t>(y) * host_screen_width;
    const std::uint8_t* new_row = row_of(pixels, y);
    row_runs runs{};
    if (std::memcmp(old_row, new_row, host_screen_width) == 0) return runs;
    for (int r = 0; r < row_run_count; ++r) {
        std::uint64_t before = 0, after = 0;
        std::memcpy(&before, old_row + r * run_pixels, sizeof before);
        std::memcpy(&after, new_row + r * run_pixels, sizeof after);
        if (before != after) set_run(runs, r);
    }
    std::memcpy(old_row, new_row, host_screen_width);
    note_row_colours(shown, y);
    return runs;
}

bool within(const colour_set& part, const colour_set& whole) {
    std::uint64_t outside = 0;
    for (std::size_t w = 0; w < part.size(); ++w) outside |= part[w] & ~whole[w];
    return outside == 0;
}

// The first set bit at or after `from` (row_run_count when none), in runs or in their complement.
int next_bit(const row_runs& runs, int from, bool set) {
    for (int word = from >> 6; word < 2; ++word) {
        std::uint64_t bits =
            set ? runs[static_cast<std::size_t>(word)] : ~runs[static_cast<std::size_t>(word)];
        if (word == from >> 6) bits &= ~0ull << (from & 63);
        if (bits != 0) return std::min(row_run_count, word * 64 + __builtin_ctzll(bits));
    }
    return row_run_count;
}

// Which of the candidate runs of a row hold a changed colour; `rank` is 0 for each index whose
// colour stayed, and more the longer a changed one is likely to go on changing. A run whose
// witness changed holds one; any other is looked at whole, and the changed index of the highest
// rank it holds becomes its witness. *witnesses gets the witnesses of the runs found.
row_runs runs_holding(const std::uint8_t* source, const row_runs& may,
                      const std::array<std::uint8_t, 256>& rank,
                      std::array<std::uint8_t, row_run_count>& witness, colour_set* witnesses) {
    row_runs found{};
    colour_set seen_colours{};
    int begin = 0, end = 0;
    for (int from = 0; next_stretch(may, from, &begin, &end); from = end) {
        for (int r = begin; r < end; ++r) {
            std::uint8_t& seen = witness[static_cast<std::size_t>(r)];
            if (rank[seen] == 0) {
                const std::uint8_t* run = source + r * run_pixels;
                std::uint8_t best = 0;
                for (int i = 0; i < run_pixels; ++i) {
                    if (rank[run[i]] > best) {
                        best = rank[run[i]];
                        seen = run[i];
                    }
                }
                if (best == 0) continue;
            }
            set_run(found, r);
            add_colour(seen_colours, seen);
        }
    }
    *witnesses = seen_colours;
    return found;
}

// The runs of row y that hold a colour of `changed` (rank: as for runs_holding).
row_runs new_colour_runs(shown_frame& shown, int y, const colour_set& changed,
                         const std::array<std::uint8_t, 256>& rank) {
    const colour_set& used = shown.used[static_cast<row_index>(y)];
    std::uint64_t touched = 0, kept = 0;
    for (std::size_t w = 0; w < used.size(); ++w) {
        touched |= used[w] & changed[w];
        kept |= used[w] & ~changed[w];
    }
    if (touched == 0) return {};
    row_runs& known = shown.runs[static_cast<row_index>(y)];
    colour_set& known_for = shown.runs_for[static_cast<row_index>(y)];
    colour_set& witnesses = shown.witnesses[static_cast<row_index>(y)];
    if (kept == 0) { // every colour of the row is new: every run holds one
        known = every_run;
        known_for = changed;
        witnesses = used;
        return every_run;
    }
    const bool only_known = within(changed, known_for);
    if (only_known && within(witnesses, changed)) { // every run known still holds a new colour
        known_for = changed;
        return known;
    }
    const std::uint8_t* source = row_of(shown.pixels.data(), y);
    // The runs looked at whole are few and far between: their lines are asked for together
    // rather than waited for one after another.
    for (int at = 0; at < host_screen_width; at += 64) __builtin_prefetch(source + at);
    known = runs_holding(source, only_known ? known : every_run, rank,
                         shown.witness[static_cast<row_index>(y)], &witnesses);
    known_for = changed;
    return known;
}

// The indices whose colour differs between two DACs.
colour_set changed_colours(const std::uint8_t* before, const std::uint8_t* after) {
    colour_set changed{};
    for (std::size_t i = 0; i < 256; ++i) {
        if (std::memcmp(before + 3 * i, after + 3 * i, 3) != 0) changed[i >> 6] |= 1ull << (i & 63);
    }
    return changed;
}

void note_due_row(frame_changes* changes, int y) {
    if (changes->first > y) changes->first = y;
    if (changes->last < y) changes->last = y;
}

} // namespace

bool next_stretch(const row_runs& runs, int from, int* begin, int* end) {
    *begin = next_bit(runs, from, true);
    if (*begin >= row_run_count) return false;
    *end = next_bit(runs, *begin, false);
    return true;
}

void mark_whole_frame(frame_changes* changes) {
    changes->due.fill(every_run);
    changes->first = 0;
    changes->last = host_screen_height - 1;
}

void add_changes(frame_changes& into, const frame_changes& more) {
    if (!more.any()) {
        into.dac_changed = into.dac_changed || more.dac_changed;
        return;
    }
    for (int y = more.first; y <= more.last; ++y) {
        row_runs& due = into.due[static_cast<row_index>(y)];
        const row_runs& added = more.due[static_cast<row_index>(y)];
        due[0] |= added[0];
        due[1] |= added[1];
    }
    if (into.first > more.first) into.first = more.first;
    if (into.last < more.last) into.last = more.last;
    into.dac_changed = into.dac_changed || more.dac_changed;
}

void take_new_frame(shown_frame& shown, const std::uint8_t* pixels, const std::uint8_t* dac,
                    bool pixels_same, frame_changes* changes) {
    *changes = {};
    if (!shown.valid) {
        std::memcpy(shown.pixels.data(), pixels, shown.pixels.size());
        std::memcpy(shown.dac.data(), dac, shown.dac.size());
        for (int y = 0; y < host_screen_height; ++y) note_row_colours(shown, y);
        shown.valid = true;
        mark_whole_frame(changes);
        changes->dac_changed = true;
        return;
    }
    colour_set changed{};
    std::array<std::uint8_t, 256> rank{};
    if (std::memcmp(shown.dac.data(), dac, shown.dac.size()) != 0) {
        changed = changed_colours(shown.dac.data(), dac);
        for (std::size_t i = 0; i < rank.size(); ++i) {
            const std::uint8_t* colour = dac + 3 * i;
            const int brightest = std::max({colour[0] & 63, colour[1] & 63, colour[2] & 63});
            rank[i] =
                static_cast<std::uint8_t>(((changed[i >> 6] >> (i & 63)) & 1) * (1 + brightest));
        }
        std::memcpy(shown.dac.data(), dac, shown.dac.size());
        changes->dac_changed = true;
    }
    for (int y = 0; y < host_screen_height; ++y) {
        row_runs& due = changes->due[static_cast<row_index>(y)];
        if (!pixels_same) due = new_index_runs(shown, pixels, y);
        if (changes->dac_changed) {
            const row_runs coloured = new_colour_runs(shown, y, changed, rank);
            due[0] |= coloured[0];
            due[1] |= coloured[1];
        }
        if (any_run(due)) note_due_row(changes, y);
    }
}
