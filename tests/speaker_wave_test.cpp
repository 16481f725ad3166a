// The speaker's wave against a model audio device: blocks asked for at the device's own pace
// (fast, slow, jittery, stalled), while the program's sound and nosound calls come at moments
// of their own. Tone lengths and distances are measured in the recording, as a listener would
// hear them at the device's pace.
#include "host/speaker_wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int block = 512;
constexpr double rate = 44100.0;
constexpr double ms = 1e6; // nanoseconds

struct device_model {
    std::string name;
    double pace;                           // samples the device really takes a second
    double jitter_ms;                      // each request comes up to this early or late
    double stall_at_ms = -1, stall_ms = 0; // from then on every request comes later
};

struct call {
    double at_ms;
    unsigned hz;
};

// Plays `calls` (times from the device's start) through the wave for `total_ms`.
std::vector<std::int16_t> record(const device_model& d, const std::vector<call>& calls,
                                 double total_ms, speaker::stream_clock* clock_out = nullptr) {
    speaker::stream_clock clock = speaker::make_clock(rate, block);
    speaker::wave_state wave;
    wave.rate = rate;
    speaker::change_queue queue;
    std::vector<std::int16_t> out;
    std::size_t next_call = 0;
    unsigned seed = 12345;
    const double origin = 5000 * ms; // steady-clock time of the device's start
    for (int k = 0; k * block / d.pace * 1000 < total_ms; ++k) {
        double now = origin + k * block / d.pace * 1e9;
        if (d.stall_at_ms >= 0 && now - origin >= d.stall_at_ms * ms) now += d.stall_ms * ms;
        seed = seed * 1103515245u + 12345u;
        now += d.jitter_ms * ms * (static_cast<double>(seed >> 16 & 0x7fff) / 0x3fff - 1.0);
        // Only what the program has asked for by now can be in the queue.
        while (next_call < calls.size() && origin + calls[next_call].at_ms * ms <= now) {
            speaker::queue_change(queue, origin + calls[next_call].at_ms * ms, calls[next_call].hz);
            ++next_call;
        }
        speaker::follow_stream(clock, now, block);
        std::array<speaker::change, speaker::change_queue::capacity> due{};
        const std::size_t count = speaker::take_due(queue, speaker::block_end(clock, block), due);
        out.resize(out.size() + block);
        speaker::make_block(wave, clock, due.data(), count, out.data() + out.size() - block, block);
    }
    if (clock_out != nullptr) *clock_out = clock;
    return out;
}

struct heard_tone {
    double start_ms, length_ms; // between the points of half amplitude, at the device's pace
    int first, last;            // magnitudes of the first and last non-silent samples
};

std::vector<heard_tone> tones_in(const std::vector<std::int16_t>& s, double pace) {
    const int half = static_cast<int>(speaker::amplitude / 2);
    std::vector<heard_tone> tones;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == 0) ++i;
        if (i == s.size()) break;
        const std::size_t first = i;
        std::size_t last = i;
        for (std::size_t silent = 0; i < s.size() && silent < 200; ++i) {
            silent = s[i] == 0 ? silent + 1 : 0;
            if (s[i] != 0) last = i;
        }
        std::size_t up = first, down = last;
        while (std::abs(s[up]) < half) ++up;
        while (std::abs(s[down]) < half) --down;
        tones.push_back({1000.0 * up / pace, 1000.0 * (down - up + 1) / pace, std::abs(s[first]),
                         std::abs(s[last])});
    }
    return tones;
}

int largest_step(const std::vector<std::int16_t>& s) {
    int step = 0;
    for (std::size_t i = 1; i < s.size(); ++i) step = std::max(step, std::abs(s[i] - s[i - 1]));
    return step;
}

// A countdown as the game plays it, seconds after the start: a short tone, then a long one a
// second later, at moments that fall anywhere inside the device's blocks.
const std::vector<call> countdown = {{4000.3, 1000}, {4200.3, 0}, {5000.3, 1000}, {6000.3, 0}};

TEST(Speaker, TonesLastAsLongAsTheProgramHeldThemWhateverTheDevicesPace) {
    const std::vector<device_model> devices = {
        {"a device at its nominal rate", 44100, 0},
        {"a disk recorder that runs fast", 46000, 0},
        {"a device that runs slow", 42500, 0},
        {"a device that wakes up to 3 ms early or late", 46000, 3},
        {"a device that stalls once", 46000, 0, 2500, 150},
    };
    const int amplitude = static_cast<int>(speaker::amplitude);
    for (const device_model& d : devices) {
        SCOPED_TRACE(d.name);
        const std::vector<std::int16_t> s = record(d, countdown, 7000);
        const std::vector<heard_tone> tones = tones_in(s, d.pace);
        ASSERT_EQ(tones.size(), 2u);
        EXPECT_NEAR(tones[0].length_ms, 200, 1.0);
        EXPECT_NEAR(tones[1].length_ms, 1000, 1.0);
        EXPECT_NEAR(tones[1].start_ms - tones[0].start_ms, 1000, 1.0);
        for (const heard_tone& t : tones) {
            EXPECT_LT(t.first * 4, amplitude) << "a tone starts with a jump";
            EXPECT_LT(t.last * 4, amplitude) << "a tone ends with a jump";
        }
        EXPECT_LE(largest_step(s), 2 * amplitude + 1);
    }
}

TEST(Speaker, TheClockStartsAgainAfterAStallAndOnlyThen) {
    speaker::stream_clock clock;
    record({"steady", 46000, 3}, countdown, 7000, &clock);
    EXPECT_EQ(clock.resyncs, 0);
    record({"stalled", 46000, 0, 2500, 150}, countdown, 7000, &clock);
    EXPECT_EQ(clock.resyncs, 1);
    EXPECT_NEAR(1e9 / clock.ns_per_sample, 46000, 50) << "the pace learnt is the device's";
}

// A new frequency takes over at an edge of the old wave, so no half period is cut short.
TEST(Speaker, AChangeOfFrequencyWaitsForAnEdge) {
    const std::vector<std::int16_t> s =
        record({"steady", 44100, 0}, {{100.0, 1000}, {143.17, 1500}, {187.9, 700}, {300, 0}}, 400);
    const int shortest_half_period = static_cast<int>(rate / (2 * 1500));
    std::vector<int> runs; // lengths of the runs of one sign
    int sign = 0;
    for (const std::int16_t v : s) {
        const int now = v > 0 ? 1 : v < 0 ? -1 : 0;
        if (now == 0) continue;
        if (now == sign) {
            ++runs.back();
        } else {
            runs.push_back(1);
            sign = now;
        }
    }
    ASSERT_GT(runs.size(), 100u);
    runs.pop_back(); // the last run fades out to silence wherever it stands
    for (const int run : runs) EXPECT_GE(run, shortest_half_period);
}

TEST(Speaker, TheQueueEndsWhereTheProgramLeftTheSpeaker) {
    struct burst {
        std::string name;
        int calls;
        unsigned last_hz;
    };
    const std::vector<burst> bursts = {
        {"more calls than the queue holds, ending in silence", 100, 0},
        {"more calls than the queue holds, ending in a tone", 101, 1000},
        {"a few calls", 5, 1000},
    };
    for (const burst& b : bursts) {
        SCOPED_TRACE(b.name);
        std::vector<call> calls;
        for (int i = 0; i < b.calls; ++i)
            calls.push_back({100 + i * 0.01, i % 2 == 0 ? 1000u : 0u});
        const std::vector<std::int16_t> s = record({"steady", 44100, 0}, calls, 400);
        const bool sounding_at_end = s[s.size() - 1] != 0 || s[s.size() - 30] != 0;
        EXPECT_EQ(sounding_at_end, b.last_hz != 0);
    }
    speaker::change_queue q;
    for (int i = 0; i < 10; ++i) speaker::queue_change(q, i, 1000);
    EXPECT_EQ(q.count, 1u) << "asking again for the tone that sounds queues nothing";
}

} // namespace
