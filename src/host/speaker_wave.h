// The speaker's wave, sample by sample, from frequency changes stamped with the steady clock.
//
// The program turns the speaker on and off at moments of its own; the audio device asks for
// samples in blocks, at moments of its own and at a pace that is not quite its nominal rate (a
// disk recorder runs fast, a loaded machine wakes it late). So each change is queued with the
// time it was asked for, and each block's samples are given steady-clock times by a clock that
// follows the stream: a block is taken to sound a fixed lag after the device asked for it, the
// lag long enough that every change falling into the block has been asked for by then. The
// clock locks onto the device's real pace by a small phase and rate correction at every block,
// and starts again from the device's own moment when the two are far apart (the first block,
// a stall). A change is then made at the very sample that falls on its time, so a tone lasts
// as long as the program held it, whatever the block size.
//
// Nothing here knows SDL: the audio callback in sdl/audio.cpp calls these procedures.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace speaker {

constexpr float amplitude = 0.12f * 32767.0f; // loud enough to hear, far from clipping
constexpr int ramp_samples = 64;              // about 1.5 ms up or down
constexpr unsigned highest_hz = 20000;

// ---- the changes asked for, in the order asked ----

struct change {
    double at_ns = 0; // steady-clock time of the request
    unsigned hz = 0;  // 0 is silence
};

// A small ring; the caller guards it with a mutex shared by the program and the audio thread.
struct change_queue {
    static constexpr std::size_t capacity = 64;
    std::array<change, capacity> items{};
    std::size_t first = 0;
    std::size_t count = 0;
    unsigned last_hz = 0; // the state the queue leads to
};

// Repeating the state the speaker is already headed for changes nothing and is not queued. A
// full queue merges the newest change into the one before it: the moments in between are lost
// but the speaker still ends where the program left it.
inline void queue_change(change_queue& q, double at_ns, unsigned hz) {
    hz = std::min(hz, highest_hz);
    if (hz == q.last_hz) return;
    q.last_hz = hz;
    if (q.count == change_queue::capacity) {
        q.items[(q.first + q.count - 1) % change_queue::capacity] = change{at_ns, hz};
        return;
    }
    q.items[(q.first + q.count) % change_queue::capacity] = change{at_ns, hz};
    ++q.count;
}

// Moves the changes asked for before `until_ns` into `out`, oldest first; returns how many.
inline std::size_t take_due(change_queue& q, double until_ns,
                            std::array<change, change_queue::capacity>& out) {
    std::size_t taken = 0;
    while (q.count > 0 && q.items[q.first].at_ns < until_ns) {
        out[taken++] = q.items[q.first];
        q.first = (q.first + 1) % change_queue::capacity;
        --q.count;
    }
    return taken;
}

// ---- the stream's clock ----

// Corrections per block: a critically damped loop (rate gain = phase gain squared / 4) that,
// once settled, moves a block's time by only a thirty-second of each
// millisecond the device wakes late or early, so that a tone's length follows the device's
// pace over the last second or so rather than the jitter of single wake-ups.
constexpr double default_phase_gain = 1.0 / 32.0;
// Further apart than this and the clock starts again from the device's moment.
constexpr double resync_ns = 40e6;

struct stream_clock {
    double nominal_ns_per_sample = 1e9 / 44100.0;
    double lag_ns = 0;     // from the device's request to the moment its block stands for
    bool anchored = false; // false until the first block
    double start_ns = 0;   // steady-clock time of the next sample to be made
    double ns_per_sample = 0;
    double phase_gain = default_phase_gain; // once settled
    int blocks_followed = 0;                // since the first block
    int resyncs = 0; // how often the clock started again (for tests and the curious)
};

inline stream_clock make_clock(double rate, int block_samples) {
    stream_clock c;
    c.nominal_ns_per_sample = 1e9 / rate;
    c.ns_per_sample = c.nominal_ns_per_sample;
    // One block, and room for the device to ask early.
    c.lag_ns = block_samples * c.nominal_ns_per_sample + 15e6;
    return c;
}

// At the start of each block: `now_ns` is when the device asked for it.
inline void follow_stream(stream_clock& c, double now_ns, int block_samples) {
    const double target = now_ns - c.lag_ns;
    const double error = target - c.start_ns;
    if (!c.anchored || std::abs(error) > resync_ns) {
        if (c.anchored) ++c.resyncs; // the pace learnt so far is kept
        c.anchored = true;
        c.start_ns = target;
        return;
    }
    // The loop starts out fast, to learn the device's pace within a few hundred milliseconds,
    // and slows down to its settled gains over the first second.
    const double phase_gain = std::max(c.phase_gain, 1.0 / (4.0 + c.blocks_followed / 3.0));
    const double rate_gain = phase_gain * phase_gain / 4.0;
    ++c.blocks_followed;
    c.start_ns += phase_gain * error;
    c.ns_per_sample += rate_gain * error / block_samples;
    c.ns_per_sample =
        std::clamp(c.ns_per_sample, 0.8 * c.nominal_ns_per_sample, 1.25 * c.nominal_ns_per_sample);
}

inline double block_end(const stream_clock& c, int block_samples) {
    return c.start_ns + block_samples * c.ns_per_sample;
}

// ---- the wave ----

struct wave_state {
    double rate = 44100.0;
    unsigned target = 0; // the frequency asked for at the current sample
    unsigned hz = 0;     // the frequency being played; 0 while silent
    double phase = 0.0;  // position in the period, 0..1; high in the first half
    float envelope = 0.0f;
};

// A frequency change waits for the wave's next edge, so no period is ever cut short; a stop
// ramps the current tone down and a start ramps the new one up.
inline float next_sample(wave_state& w) {
    const unsigned target = w.target;
    const float step = 1.0f / ramp_samples;
    w.envelope =
        target != 0 ? std::min(1.0f, w.envelope + step) : std::max(0.0f, w.envelope - step);
    if (w.hz == 0) {
        if (target == 0) return 0.0f;
        w.hz = target;
        w.phase = 0.0;
    }
    if (target == 0 && w.envelope == 0.0f) {
        w.hz = 0;
        return 0.0f;
    }
    const float level = w.phase < 0.5 ? 1.0f : -1.0f;
    const double before = w.phase;
    w.phase += w.hz / w.rate;
    const bool crossed_middle = before < 0.5 && w.phase >= 0.5;
    const bool crossed_end = w.phase >= 1.0;
    if (crossed_end) w.phase -= 1.0;
    // The new tone goes on from the edge the old one just passed, high or low alike.
    if ((crossed_middle || crossed_end) && target != 0 && target != w.hz) {
        w.hz = target;
        w.phase = crossed_end ? 0.0 : 0.5;
    }
    return level * w.envelope * amplitude;
}

// One block of samples; the clock has followed the stream for it already, and `due` holds the
// changes taken for it. Each change takes effect at the first sample at or after its time (at
// the first sample of the block when it came too late for its own).
inline void make_block(wave_state& w, stream_clock& c, const change* due, std::size_t due_count,
                       std::int16_t* out, int count) {
    std::size_t next = 0;
    for (int i = 0; i < count; ++i) {
        const double t = c.start_ns + i * c.ns_per_sample;
        while (next < due_count && due[next].at_ns <= t) w.target = due[next++].hz;
        out[i] = static_cast<std::int16_t>(std::lround(next_sample(w)));
    }
    // Changes stamped inside the last sample's span count from the next block's first sample.
    while (next < due_count) w.target = due[next++].hz;
    c.start_ns += count * c.ns_per_sample;
}

} // namespace speaker
