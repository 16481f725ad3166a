// The speaker's wave is made in SDL's audio callback from one shared value, the frequency asked
// for. Everything else belongs to the audio thread alone.
#include "host/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

constexpr int wanted_rate = 44100;
constexpr float amplitude = 0.12f * 32767.0f; // loud enough to hear, far from clipping
constexpr int ramp_samples = 64;              // about 1.5 ms up or down
constexpr unsigned highest_hz = 20000;

std::atomic<unsigned> wanted_hz{0};
std::atomic<bool> at_rest{true}; // the last sample made was silence
SDL_AudioDeviceID device = 0;

struct wave_state {
    float rate = wanted_rate;
    unsigned hz = 0;    // the frequency being played; 0 while silent
    double phase = 0.0; // position in the period, 0..1; high in the first half
    float envelope = 0.0f;
};
wave_state wave;

// A frequency change waits for the wave's next edge, so no period is ever cut short; a stop
// ramps the current tone down and a start ramps the new one up.
float next_sample(wave_state& w, unsigned target) {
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

void fill(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const int count = length / static_cast<int>(sizeof(std::int16_t));
    const unsigned target = wanted_hz.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<std::int16_t>(next_sample(wave, target));
    }
    at_rest.store(wave.hz == 0);
}

} // namespace

void speaker_open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = wanted_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = fill;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    wave.rate = static_cast<float>(have.freq);
    SDL_PauseAudioDevice(device, 0);
}

// A tone still sounding is ramped down first, so that the end of the program does not click.
void speaker_close() {
    if (device == 0) return;
    wanted_hz.store(0);
    if (!at_rest.load()) {
        for (int waited_ms = 0; !at_rest.load() && waited_ms < 100; ++waited_ms) SDL_Delay(1);
        SDL_Delay(25); // and the device plays the ramp out before it closes
    }
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void speaker_tone(unsigned hz) {
    wanted_hz.store(std::min(hz, highest_hz), std::memory_order_relaxed);
}
