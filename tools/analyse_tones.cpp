// analyse_tones FILE SAMPLE_RATE [CLOCK_RATE]: finds the tones in a raw recording of the speaker
// (signed 16-bit little-endian mono, as SDL's disk audio driver writes it) and prints one line a
// tone:
//
//   tone START_MS LENGTH_MS HZ FIRST LAST AMPLITUDE
//
// START_MS and LENGTH_MS are taken between the points where the tone first reaches and last
// holds half its steady amplitude, so the fade in and out at its edges counts half; they count
// samples at CLOCK_RATE (the rate at which the recording was
// actually consumed; SAMPLE_RATE when not given), HZ is the wave's frequency played at
// SAMPLE_RATE, FIRST and LAST are the magnitudes of a tone's first and last samples and AMPLITUDE
// its steady level. A last line gives the recording's largest step between two neighbouring
// samples, over the whole file:
//
//   steps MAX_STEP
//
// A tone is a run of non-silent samples; silence between tones lasts at least `gap_ms`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double gap_ms = 5.0;

std::vector<std::int16_t> read_samples(const char* file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "analyse_tones: cannot read %s\n", file);
        std::exit(1);
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(lo | (hi << 8));
    }
    return samples;
}

struct tone {
    std::size_t first; // index of the first non-silent sample
    std::size_t last;  // index of the last non-silent sample
};

std::vector<tone> find_tones(const std::vector<std::int16_t>& s, std::size_t gap) {
    std::vector<tone> tones;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == 0) ++i;
        if (i == s.size()) break;
        tone t{i, i};
        std::size_t silent = 0;
        for (; i < s.size() && silent < gap; ++i) {
            if (s[i] != 0) {
                t.last = i;
                silent = 0;
            } else {
                ++silent;
            }
        }
        tones.push_back(t);
    }
    return tones;
}

int steady_amplitude(const std::vector<std::int16_t>& s, const tone& t) {
    int level = 0;
    for (std::size_t i = t.first; i <= t.last; ++i) level = std::max(level, std::abs(int{s[i]}));
    return level;
}

// The frequency from the swings inside the tone: each period swings once from above half the
// amplitude to below minus half and once back. The threshold keeps small ripples out.
double frequency(const std::vector<std::int16_t>& s, const tone& t, int amplitude,
                 double sample_rate) {
    const int threshold = amplitude / 2;
    int side = 0; // +1 or -1 once the wave has been beyond a threshold
    std::size_t first_swing = 0, last_swing = 0, swings = 0;
    for (std::size_t i = t.first; i <= t.last; ++i) {
        const int now = s[i] >= threshold ? 1 : s[i] <= -threshold ? -1 : 0;
        if (now == 0 || now == side) continue;
        if (side != 0) {
            if (swings == 0) first_swing = i;
            last_swing = i;
            ++swings;
        }
        side = now;
    }
    if (swings < 3) return 0.0;
    const double half_period = static_cast<double>(last_swing - first_swing) / (swings - 1);
    return sample_rate / (2.0 * half_period);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: analyse_tones FILE SAMPLE_RATE [CLOCK_RATE]\n");
        return 2;
    }
    const std::vector<std::int16_t> s = read_samples(argv[1]);
    const double sample_rate = std::atof(argv[2]);
    const double clock_rate = argc == 4 ? std::atof(argv[3]) : sample_rate;
    if (sample_rate <= 0 || clock_rate <= 0) {
        std::fprintf(stderr, "analyse_tones: rates must be positive\n");
        return 2;
    }
    const auto gap = static_cast<std::size_t>(gap_ms * sample_rate / 1000.0);
    for (const tone& t : find_tones(s, gap)) {
        const int amplitude = steady_amplitude(s, t);
        std::size_t start = t.first;
        while (2 * std::abs(int{s[start]}) < amplitude) ++start;
        std::size_t end = t.last;
        while (2 * std::abs(int{s[end]}) < amplitude) --end;
        std::printf("tone %.2f %.2f %.2f %d %d %d\n", 1000.0 * start / clock_rate,
                    1000.0 * (end - start + 1) / clock_rate,
                    frequency(s, t, amplitude, sample_rate), std::abs(int{s[t.first]}),
                    std::abs(int{s[t.last]}), amplitude);
    }
    int max_step = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        max_step = std::max(max_step, std::abs(int{s[i]} - int{s[i - 1]}));
    std::printf("steps %d\n", max_step);
    return 0;
}
